#pragma once
// UTF-16 exists only inside the Win32 backend: the program's texts are UTF-8
// and are converted at each call into the system.
#include <string>
#include <string_view>

namespace fw::win32 {

// Malformed UTF-8 reads as U+FFFD; unpaired surrogates likewise.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace fw::win32
