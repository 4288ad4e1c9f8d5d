// Main-loop helpers: window timers and running the loop until a condition.
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/backend.h"
#include "platform/gtk/windowinternal.h"

namespace fw {

namespace {

// Owned by the GLib source, whose destroy notify deletes it when KillTimer or OnTimer ends the
// source.
struct TimerData {
  HWND hwnd;
  UINT id;
};

gboolean OnTimer(gpointer data) {
  auto* t = static_cast<TimerData*>(data);
  Window* w = Window::FromHandle(t->hwnd);
  // A tick after the window is gone finds no window for the handle and ends the source.
  if (!w) return G_SOURCE_REMOVE;
  w->SendMessage(WM_TIMER, t->id, 0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

UINT Window::SetTimer(UINT id, UINT elapseMs) {
  if (!m_hwnd) return 0;
  // Reusing an id replaces its timer; otherwise the old source would keep ticking with its number
  // lost from m_timers.
  KillTimer(id);
  // At least 1 ms: a zero interval is always due and could keep PumpEvents from returning.
  m_timers[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(elapseMs, 1u), OnTimer, new TimerData{m_hwnd, id},
                                    [](gpointer d) { delete static_cast<TimerData*>(d); });
  return id;
}

bool Window::KillTimer(UINT id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return false;
  g_source_remove(it->second);
  m_timers.erase(it);
  return true;
}

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  const gint64 end = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
  while (!done()) {
    // The condition gets a last look at the deadline, so a zero timeout tests it without running
    // any event.
    if (g_get_monotonic_time() >= end) return done();
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void PumpEvents() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

namespace backend {

void* NewModalLoop() { return g_main_loop_new(nullptr, FALSE); }
void RunModalLoop(void* loop) { g_main_loop_run(static_cast<GMainLoop*>(loop)); }
void QuitModalLoop(void* loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }
void FreeModalLoop(void* loop) { g_main_loop_unref(static_cast<GMainLoop*>(loop)); }

}  // namespace backend

}  // namespace fw
