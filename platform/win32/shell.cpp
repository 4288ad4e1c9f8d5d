// Opening addresses with the shell's "open" verb, and starting processes.
#include "platform/shell.h"

#include <cstdio>

#include "platform/backend.h"
#include "platform/commandline.h"
#include "platform/win32/systemerror.h"
#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

#include <shellapi.h>

namespace fw {

namespace backend {

bool OpenWebAddress(const std::string& url) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", win32::Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values above 32 mean the shell handed it to a program.
  if (result > 32) return true;
  std::fprintf(stderr, "cannot open %s: %s\n", url.c_str(), win32::SystemMessage(GetLastError()).c_str());
  return false;
}

}  // namespace backend

bool StartProcess(const std::string& path) {
  const std::wstring app = win32::Widen(path);
  std::wstring commandLine = win32::Widen(QuoteCommandLineArgument(path));  // CreateProcessW may write into it
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // No handles inherited; a process group of its own, not ended with ours.
  if (!CreateProcessW(app.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                      nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), win32::SystemMessage(GetLastError()).c_str());
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace fw
