#pragma once
// What each backend (platform/gtk, platform/win32) supplies to the shared
// parts of platform/. Not for code outside platform/.
#include <string>
#include <string_view>

namespace fw::backend {

// A run of GBK characters (ASCII bytes, 0x80 and lead/trail pairs whose trail
// lies in 0x40-0xFE without 0x7F) as UTF-8. False when some character of the
// run has no Unicode mapping; `out` is then unspecified.
bool GbkRunToUtf8(std::string_view gbk, std::string& out);

// Valid UTF-8 as GBK; characters GBK cannot hold become "?".
std::string ValidUtf8ToGbk(std::string_view utf8);

// The running executable's full path, UTF-8; empty when it cannot be read.
std::string ReadExecutablePath();

}  // namespace fw::backend
