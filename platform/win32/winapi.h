#pragma once
// windows.h for the backend's sources. Include it after every framework
// header: its macros (SendMessage, DrawText, RGB, WM_ and other constants)
// would otherwise rewrite the framework's own declarations. The function-name
// macros that collide with framework members are dropped; code here calls
// the W functions by their full names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef SendMessage
#undef PostMessage
#undef DrawText
#undef GetWindowText
#undef SetWindowText
#undef MessageBox
#undef RGB
#undef GetRValue
#undef GetGValue
#undef GetBValue
#undef MAKEWPARAM
#undef MAKELPARAM
#undef LOWORD
#undef HIWORD
#undef GET_X_LPARAM
#undef GET_Y_LPARAM
#undef DefWindowProc
#undef CreateWindowEx
#undef AppendMenu
#undef TrackPopupMenu
#undef CreatePopupMenu
#undef DestroyMenu
#undef TRANSPARENT
#undef OPAQUE

namespace fw::win32 {

// Registers a class of the backend's own hidden helper windows (a menu's
// owner, the timer window): no cursor, no background, this module's. Zero
// when the system refuses it.
inline ATOM RegisterHelperClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc);
}

}  // namespace fw::win32
