// Runs one update check the way the launcher does: a task for a registered
// window, the worker on its own thread, the outcome received through the
// posted message on the main loop. Prints "outcome=N task=T lparam=L" (T is 1
// when wParam is the task) and exits 0; after a hand-over it prints nothing,
// because the worker has ended the process.
//
// update_helper VERSION SERVER PORT VERSION_URL EXE_URL UPDATE_KEY
#include <fcntl.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/message.h"
#include "update/updatetask.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s VERSION SERVER PORT VERSION_URL EXE_URL UPDATE_KEY\n", argv[0]);
    return 2;
  }
  // A descriptor left open across exec, as libraries sometimes leave them: the
  // hand-over must not pass it on to the script or the new version.
  int leaked = open(argv[0], O_RDONLY);
  if (leaked < 0) return 4;

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  UpdateTask* task = nullptr;
  fw::HWND window = fw::RegisterWindowHandle([&](fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) {
    std::printf("outcome=%u task=%d lparam=%ld\n", msg, wParam == reinterpret_cast<fw::WPARAM>(task) ? 1 : 0,
                static_cast<long>(lParam));
    std::fflush(stdout);
    g_main_loop_quit(loop);
  });
  task = new UpdateTask(window, argv[1], argv[2], std::atoi(argv[3]), argv[4], argv[5], argv[6]);
  if (!task->Start()) return 3;
  g_main_loop_run(loop);
  return 0;
}
