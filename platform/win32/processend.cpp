// The session's end on Windows: WM_QUERYENDSESSION and WM_ENDSESSION go to
// every top-level window (never to message-only ones), so a hidden
// top-level window of the framework's hears them for the whole process,
// whichever windows the program shows then.
#include "platform/processend.h"

#include <cstdio>

#include "platform/win32/winapi.h"

namespace fw {

namespace {

constexpr wchar_t kClassName[] = L"fwSessionEnd";

std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

LRESULT CALLBACK SessionEndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_QUERYENDSESSION:
      return TRUE;  // the process never holds the session up
    case WM_ENDSESSION:
      // wParam FALSE: another program cancelled the end; nothing ends.
      if (wParam && Handler()) Handler()();
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void SetProcessEndHandler(std::function<void()> handler) {
  static const HWND window = [] {
    win32::RegisterHelperClass(kClassName, SessionEndProc);
    // Never shown, so no taskbar button; WS_EX_TOOLWINDOW keeps it out of
    // Alt+Tab should anything show it.
    return CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  if (!window) {
    std::fprintf(stderr, "session end: no window hears it (error %lu): the process ends with it unprepared\n",
                 static_cast<unsigned long>(GetLastError()));
  }
  Handler() = std::move(handler);
}

}  // namespace fw
