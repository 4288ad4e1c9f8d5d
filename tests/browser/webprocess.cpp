/*
 * Scans /proc afresh on each call, keeps the processes whose name fits and whose chain of parents
 * leads to this one, and sends SIGKILL to that list.
 */
#include "tests/browser/webprocess.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace webprocess {

namespace {

pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself contain one, so the last one counts. A
  // process that is gone gives 0.
  const auto close = text.rfind(')');
  return close == std::string::npos ? 0 : std::atoi(text.c_str() + close + 4);  // ") S <ppid>"
}

}  // namespace

std::vector<pid_t> OwnWebProcesses() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = proc ? readdir(proc) : nullptr) {
    const pid_t pid = std::atoi(entry->d_name);
    std::string comm;
    if (pid <= 0 || !std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), comm)) continue;
    if (comm.rfind("WebKitWebProces", 0) != 0) continue;  // the kernel keeps 15 characters
    // Climbs at most eight ancestors; a parent that vanishes meanwhile reads as 0 and ends the
    // climb.
    for (pid_t p = ParentOf(pid), depth = 0; p > 1 && depth < 8; p = ParentOf(p), ++depth) {
      if (p == getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  if (proc) closedir(proc);
  return found;
}

int KillOwnWebProcesses() {
  int killed = 0;
  for (const pid_t pid : OwnWebProcesses()) killed += kill(pid, SIGKILL) == 0;
  return killed;
}

}  // namespace webprocess
