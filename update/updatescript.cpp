#include "platform/selfpath.h"
#include "update/updatescript.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "update/selfinfo.h"

extern char** environ;

namespace {

// Paths reach the script only as positional arguments, never inside its text,
// so no character of a path can change what the shell does.
//   $1 process id to wait for   $2 the executable   $3 its back-up path
//   $4 the download             $5 the executable's folder
constexpr char kScript[] =
    "# Hands over to a downloaded version of the program.\n"
    "i=0\n"
    "while kill -0 \"$1\" 2>/dev/null && [ \"$i\" -lt 100 ]; do\n"
    "  sleep 0.1\n"
    "  i=$((i + 1))\n"
    "done\n"
    "if mv -f -- \"$2\" \"$3\"; then\n"
    "  mv -f -- \"$4\" \"$2\" || mv -f -- \"$3\" \"$2\"\n"
    "  chmod +x -- \"$2\"\n"
    "fi\n"
    "cd -- \"$5\" || exit 1\n"
    "exec \"$2\"\n";

bool WriteFile(const std::string& path, const char* text, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    ssize_t n = write(fd, text, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    text += n;
    size -= static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  return ok;
}

bool StartDetached(const std::string& scriptPath, const std::string& pid, const std::string& exePath,
                   const std::string& backUpPath, const std::string& downloadPath,
                   const std::string& exeFolder) {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attr) != 0) return false;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    return false;
  }
  // Its own session (no terminal hang-up reaches it), plain signal state, and
  // nothing of ours open beyond standard output and error.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  const char* argv[] = {"sh",
                        scriptPath.c_str(),
                        pid.c_str(),
                        exePath.c_str(),
                        backUpPath.c_str(),
                        downloadPath.c_str(),
                        exeFolder.c_str(),
                        nullptr};
  pid_t child = 0;
  int rc = posix_spawn(&child, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

}  // namespace

bool WriteUpdateScript(const std::string& downloadPath) {
  std::string dir = fw::CurrentDirectory();
  std::string exePath = fw::ExecutablePath();
  std::string exeFolder = fw::ExecutableFolder();
  struct stat info{};
  // A path the kernel marks as deleted names no file to replace.
  if (dir.empty() || exePath.empty() || exeFolder.empty() || stat(exePath.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return false;
  }

  std::string scriptPath = (dir == "/" ? dir : dir + "/") + kUpdateScriptName;
  if (!WriteFile(scriptPath, kScript, sizeof kScript - 1)) return false;

  std::string backUpPath = (exeFolder == "/" ? exeFolder : exeFolder + "/") + kBackUpName;
  if (!StartDetached(scriptPath, std::to_string(getpid()), exePath, backUpPath, downloadPath, exeFolder)) {
    // Nothing runs that would bring the program back; keep this one alive.
    unlink(scriptPath.c_str());
    return false;
  }
  _exit(0);
}
