// The process's own paths on Windows.
#include <windows.h>

#include "platform/backend.h"
#include "platform/selfpath.h"
#include "platform/win32/wide.h"

namespace fw {

namespace backend {

std::string ReadExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // A full buffer holds a cut path: try again with more room.
    if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return std::string();  // longer than any path
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace backend

std::string CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::string();
  std::wstring buffer(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, buffer.data());
  if (n == 0 || n >= size) return std::string();
  return win32::Narrow(std::wstring_view(buffer.data(), n));
}

}  // namespace fw
