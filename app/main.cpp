#include "app/launcherapp.h"
#include "platform/selfpath.h"

#ifdef MC_LAZY_BOUND
#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/lazylibraries.h"
#include "package/startupmessage.h"

namespace {

const std::thread::id g_mainThread = std::this_thread::get_id();
std::atomic<bool> g_reportShown{false};

// A library bound on first use is missing. The player sees why in the same
// box as any other start-up failure. Boxes belong to the main thread: a
// worker that made the call hands the text over and waits there, so that
// nothing runs on past the missing call; if the main loop does not take it
// up soon (it is not running, or waits for this very worker), the worker
// ends the process with the line on stderr only.
void ReportMissingLibrary(const char* text) {
  if (std::this_thread::get_id() == g_mainThread) {
    app::ReportStartupFailure(text);
    return;
  }
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        g_reportShown = true;
        app::ReportStartupFailure(static_cast<const char*>(data));
        _exit(127);
      },
      g_strdup(text), g_free);
  for (int waited = 0; waited < 50 && !g_reportShown; ++waited) g_usleep(100 * 1000);
  if (!g_reportShown) {
    app::LogStartupFailure(text);
    return;
  }
  for (;;) pause();
}

}  // namespace
#endif

int main(int argc, char** argv) {
  // Remembered before another copy's update can rename a new build over the
  // file: re-login and the update start the program again by this path.
  fw::ExecutablePath();
#ifdef MC_LAZY_BOUND
  mc_lazy_set_failure_handler(ReportMissingLibrary);
#endif
  LauncherApp app;
  return app.Run(argc, argv);
}
