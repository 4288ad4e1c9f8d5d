/*
 * Gives windows numeric handles and delivers posted messages to them from the main loop. A
 * mutex-guarded table maps each handle to its receiver and widget. PostMessage queues an idle
 * callback, and Deliver looks the handle up again when it runs, so a message whose window has been
 * unregistered meanwhile is dropped.
 */
#include "platform/message.h"

#include <glib.h>

#include <map>
#include <mutex>

namespace fw {

namespace {

struct Entry {
  MessageReceiver receiver;
  GtkWidget* widget;
};

std::mutex g_mutex;
std::map<std::uintptr_t, Entry>& Windows() {
  static std::map<std::uintptr_t, Entry> windows;
  return windows;
}
std::uintptr_t g_next = 0x10000;

struct Posted {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

gboolean Deliver(gpointer data) {
  Posted* p = static_cast<Posted*>(data);
  MessageReceiver receiver;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Windows().find(reinterpret_cast<std::uintptr_t>(p->hwnd));
    // Copied so that it can be called after the lock is released: the mutex is not recursive, and
    // a receiver that posts or unregisters would otherwise deadlock.
    if (it != Windows().end()) receiver = it->second.receiver;
  }
  if (receiver) receiver(p->msg, p->wParam, p->lParam);
  delete p;
  return G_SOURCE_REMOVE;
}

}  // namespace

HWND RegisterWindowHandle(MessageReceiver receiver, GtkWidget* widget) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Handles run 0x10000, 0x10010 and so on; unregistering one does not free its number for reuse.
  std::uintptr_t id = g_next;
  g_next += 0x10;
  Windows()[id] = Entry{std::move(receiver), widget};
  return reinterpret_cast<HWND>(id);
}

void UnregisterWindowHandle(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Windows().erase(reinterpret_cast<std::uintptr_t>(hwnd));
}

bool IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Windows().count(reinterpret_cast<std::uintptr_t>(hwnd)) != 0;
}

GtkWidget* WidgetFromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Windows().find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == Windows().end() ? nullptr : it->second.widget;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return false;
  // Queued, never run in the caller's stack, even on the UI thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, Deliver, new Posted{hwnd, msg, wParam, lParam}, nullptr);
  return true;
}

}  // namespace fw
