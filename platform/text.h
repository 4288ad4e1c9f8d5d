#pragma once
// Text at the toolkit boundary. Configuration texts stay GBK bytes inside the
// program; GTK and WebKit speak UTF-8.
#include <string>
#include <string_view>

namespace fw {

// GBK (code page 936) to UTF-8, the same on every backend: 0x80 is the
// euro sign, user-defined areas and bytes that are not valid GBK become
// U+FFFD, so a damaged text still shows instead of vanishing.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to GBK. Characters GBK cannot hold become "?".
std::string Utf8ToGbk(std::string_view utf8);

// Length in bytes of the longest prefix of `gbk` that is at most `maxBytes`
// long and does not end inside a double-byte character.
size_t GbkPrefixLength(std::string_view gbk, size_t maxBytes);

// `gbk` cut to at most `maxBytes` bytes on a character boundary.
std::string GbkCut(std::string_view gbk, size_t maxBytes);

// Whether `b` opens a GBK double-byte character.
inline bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// A path as UTF-8 text to show the player. Linux paths are bytes in any
// encoding (what is no UTF-8 is shown escaped); Windows paths are UTF-8
// here already.
std::string DisplayPath(const std::string& path);

}  // namespace fw
