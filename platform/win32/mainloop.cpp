// The message loop, posted messages and the desktop on Win32.
#include <chrono>

#include "platform/backend.h"
#include "platform/window.h"
#include "platform/win32/winapi.h"

namespace fw {

namespace {

bool IsInput(UINT m) {
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST);
}

// Input goes past PreTranslateMessage along child -> parent -> ... -> owner.
bool PreTranslate(const ::MSG& sys) {
  if (!IsInput(sys.message)) return false;
  fw::MSG msg{sys.hwnd, sys.message, sys.wParam, sys.lParam, unsigned(sys.time), {sys.pt.x, sys.pt.y}};
  for (Window* w = Window::FromHandle(sys.hwnd); w; w = w->GetParent()) {
    if (w->PreTranslateMessage(&msg)) return true;
  }
  return false;
}

void Dispatch(const ::MSG& m) {
  if (PreTranslate(m)) return;
  TranslateMessage(&m);
  DispatchMessageW(&m);
}

}  // namespace

bool IsWindow(HWND hwnd) { return hwnd && ::IsWindow(hwnd); }

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return hwnd && ::IsWindow(hwnd) && PostMessageW(hwnd, msg, wParam, lParam);
}

void PumpEvents() {
  ::MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));  // left for the outermost loop
      return;
    }
    Dispatch(m);
  }
}

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    // Wakes on any message, or after a short while to look at `done` again.
    MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(std::min<long long>(left, 10)), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    PumpEvents();
  }
  return done();
}

Rect GetWorkArea() {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return {r.left, r.top, r.right, r.bottom};
}

Size GetScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

Rect GetMonitorRect() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The system stacks, iconifies and decorates windows itself.
bool HasWindowManager() { return true; }

Rect AdjustWindowRect(const Rect& rc, DWORD style, bool menu) {
  RECT r{rc.left, rc.top, rc.right, rc.bottom};
  ::AdjustWindowRect(&r, style, menu);
  return {r.left, r.top, r.right, r.bottom};
}

void SetCursor(int idc, Window*) { ::SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(idc))); }

short GetKeyState(int vk) { return ::GetKeyState(vk); }

unsigned GetDoubleClickTime() { return ::GetDoubleClickTime(); }


namespace backend {

namespace {
struct ModalLoop {
  bool quit = false;
};
}  // namespace

void* NewModalLoop() { return new ModalLoop; }

void RunModalLoop(void* loop) {
  auto* run = static_cast<ModalLoop*>(loop);
  ::MSG m;
  while (!run->quit) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      PostQuitMessage(int(m.wParam));  // left for the outermost loop
      break;
    }
    Dispatch(m);
  }
}

void QuitModalLoop(void* loop) {
  static_cast<ModalLoop*>(loop)->quit = true;
  // Wakes a run that waits in GetMessageW (a quit from a nested loop's handler).
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

void FreeModalLoop(void* loop) { delete static_cast<ModalLoop*>(loop); }

}  // namespace backend

}  // namespace fw
