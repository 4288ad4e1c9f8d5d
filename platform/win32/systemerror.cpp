/*
 * Turns Windows error codes into readable text: a shared helper fetches and trims the system's
 * wording, and of the two public functions one falls back to the bare number while the other puts
 * the code in hex first.
 */
#include "platform/win32/systemerror.h"

#include <cstdio>

#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

namespace fw::win32 {

namespace {
std::string MessageOf(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? Narrow(std::wstring_view(text, n)) : std::string();
  // FORMAT_MESSAGE_ALLOCATE_BUFFER had the system allocate the text, so it is freed here, once
  // `out` holds its own copy.
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}
}  // namespace

std::string SystemMessage(unsigned long code) {
  std::string out = MessageOf(code);
  return out.empty() ? "error " + std::to_string(code) : out;
}

std::string HResultText(long hr) {
  char hex[16];
  std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(hr));
  const std::string message = MessageOf(static_cast<DWORD>(hr));
  return message.empty() ? hex : std::string(hex) + " (" + message + ")";
}

}  // namespace fw::win32
