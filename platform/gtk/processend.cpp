// The end signals, taken on the main loop (glib's signal sources), never
// inside the signal handler itself.
#include "platform/processend.h"

#include <glib-unix.h>
#include <signal.h>

#include <csignal>
#include <cstdio>

namespace fw {

namespace {

std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

gboolean OnEndSignal(gpointer data) {
  const int sig = GPOINTER_TO_INT(data);
  if (Handler()) Handler()();
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  return G_SOURCE_REMOVE;
}

}  // namespace

void SetProcessEndHandler(std::function<void()> handler) {
  static const bool watched = [] {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, OnEndSignal, GINT_TO_POINTER(sig));
    return true;
  }();
  (void)watched;
  Handler() = std::move(handler);
}

}  // namespace fw
