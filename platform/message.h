#pragma once
// Window handles and posted messages. A handle names a live window of this
// process; posting to a handle whose window is gone fails quietly, from any
// thread. Delivery happens on the UI thread (its main loop).
#include <cstdint>
#include <functional>

#ifdef _WIN32
struct HWND__;  // the system's window handle type
#else
typedef struct _GtkWidget GtkWidget;
#endif

namespace fw {

using UINT = unsigned;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

#ifdef _WIN32
using HWND = ::HWND__*;  // a real window handle
#else
struct HWND__;
using HWND = HWND__*;  // opaque; never dereferenced
#endif

constexpr UINT WM_NULL = 0x0000;

#ifndef _WIN32
using MessageReceiver = std::function<void(UINT, WPARAM, LPARAM)>;

// UI thread only. Handles are never reused within a run.
HWND RegisterWindowHandle(MessageReceiver receiver, GtkWidget* widget = nullptr);
void UnregisterWindowHandle(HWND hwnd);
GtkWidget* WidgetFromHandle(HWND hwnd);
#endif
bool IsWindow(HWND hwnd);

// Any thread. False when the handle names no live window. The message
// reaches the receiver later on the UI thread, unless the window has gone by then.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace fw
