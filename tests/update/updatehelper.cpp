// Runs one update check the way start-up does: a task owned by main, the
// worker on its own thread, the outcome received through the task's
// callback. Prints "outcome=N" and exits 0; after a hand-over it prints
// nothing, because the worker has ended the process.
//
// Downloads are checked for their own version with the client's package reader.
//
// update_helper VERSION SERVER PORT VERSION_URL EXE_URL UPDATE_KEY [OPTIONS]
//   --fast-limits    the download bounds shortened to seconds, the
//                    executable to 8 MiB (room for a sanitizer build of a
//                    test successor) and the new version's start to 2 s,
//                    so bound cases run quickly
//   --exit-on-input  also return from main, with the worker possibly still
//                    downloading, once standard input has data or is closed:
//                    the user closing the client mid-download
// update_helper      (no arguments, as a hand-over starts the client) removes
//                    the update leftovers as start-up does, then runs with
//                    the arguments in helper-args.txt, one per line
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "package/packedversion.h"
#include "platform/selfpath.h"
#include "update/leftovers.h"
#include "update/updatetask.h"

namespace {

// Seconds, not minutes, and a small executable cap.
UpdateLimits FastLimits() {
  UpdateLimits limits;
  for (DownloadLimits* d : {&limits.file, &limits.executable}) {
    d->connectSeconds = 2;
    d->stallSeconds = 2;
    d->lowSpeedBytes = 1024;
  }
  limits.file.totalSeconds = 3;
  limits.executable.totalSeconds = 4;
  limits.maxExecutableSize = 8 * 1024 * 1024;
  limits.startSeconds = 2;
  return limits;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> saved;
  std::vector<char*> savedArgv;
  if (argc == 1) {
    RemoveUpdateLeftovers(fw::CurrentDirectory());
    std::ifstream in("helper-args.txt");
    saved.push_back(argv[0]);
    for (std::string line; std::getline(in, line);) saved.push_back(line);
    for (std::string& arg : saved) savedArgv.push_back(arg.data());
    argc = static_cast<int>(savedArgv.size());
    argv = savedArgv.data();
  }
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s VERSION SERVER PORT VERSION_URL EXE_URL UPDATE_KEY [--fast-limits] [--exit-on-input]\n",
                 argv[0]);
    return 2;
  }
  bool fastLimits = false, exitOnInput = false;
  for (int i = 7; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fast-limits") == 0) fastLimits = true;
    else if (std::strcmp(argv[i], "--exit-on-input") == 0) exitOnInput = true;
    else return 2;
  }
  // A descriptor left open across exec, as libraries sometimes leave them: the
  // hand-over must not pass it on to the script or the new version.
  int leaked = open(argv[0], O_RDONLY);
  if (leaked < 0) return 4;

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Returning from main destroys the task, which stops its worker.
  auto task = std::make_unique<UpdateTask>(
      [loop](UpdateOutcome outcome) {
        std::printf("outcome=%u\n", static_cast<unsigned>(outcome));
        std::fflush(stdout);
        // Through the main loop: an early outcome may come before it runs.
        g_idle_add(
            [](gpointer data) -> gboolean {
              g_main_loop_quit(static_cast<GMainLoop*>(data));
              return G_SOURCE_REMOVE;
            },
            loop);
      },
      argv[1], argv[2], std::atoi(argv[3]), argv[4], argv[5], argv[6]);
  if (fastLimits) task->limits = FastLimits();
  task->packageVersionOf = ReadPackedVersion;
  if (exitOnInput) {
    g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), [](gint, GIOCondition, gpointer data) {
      g_main_loop_quit(static_cast<GMainLoop*>(data));
      return G_SOURCE_REMOVE;
    }, loop);
  }
  if (!task->Start()) return 3;
  g_main_loop_run(loop);
  return 0;
}
