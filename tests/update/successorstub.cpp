// A new build of the client as the hand-over meets it: an executable that
// carries a package (the tests append one). Built three ways:
//   STUB_STARTS   keeps a copy of the hand-over script it was started by
//                 (handover-script.sh), does start-up's first act, the
//                 removal of the update leftovers (the back-up among them),
//                 then records where it was started and its open descriptors
//   STUB_CRASHES  a crash at once, before start-up removes anything
//   STUB_HANGS    never gets as far as start-up; records its PID
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "update/leftovers.h"

namespace {

[[maybe_unused]] void Record(const char* name, const std::string& text) {
  if (FILE* file = std::fopen(name, "w")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
}

}  // namespace

int main() {
#if defined(STUB_CRASHES)
  const rlimit noCore{0, 0};  // no core file in the client's folder
  setrlimit(RLIMIT_CORE, &noCore);
  std::abort();
#elif defined(STUB_HANGS)
  Record("hung.pid", std::to_string(getpid()));
  for (;;) pause();
#else
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return 1;
  if (std::ifstream script{kUpdateScriptName}) {
    std::ostringstream text;
    text << script.rdbuf();
    Record("handover-script.sh", text.str());
  }
  RemoveUpdateLeftovers(cwd);
  // "N -> target" for each descriptor; the listing's own is left out.
  std::string fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir)) continue;
      char target[PATH_MAX] = {};
      const std::string link = std::string("/proc/self/fd/") + entry->d_name;
      if (readlink(link.c_str(), target, sizeof target - 1) < 0) continue;
      fds += std::string(entry->d_name) + " -> " + target + "\n";
    }
    closedir(dir);
  }
  Record("open-fds.txt", fds);
  Record("started.marker", std::string(cwd) + "\n");
  return 0;
#endif
}
