#include "platform/selfpath.h"
#include "update/updatescript.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "update/selfinfo.h"

extern char** environ;

namespace {

// Paths reach the script only as positional arguments, never inside its text,
// so no character of a path can change what the shell does.
//   $1 process id to wait for   $2 the executable   $3 its back-up path
//   $4 the download             $5 the executable's folder
//   $6 the refusal record       $7 the download's version
//   $8 seconds the new version has to remove the back-up
// The new version runs in the foreground (exec), so it keeps the signal
// state we gave the script; the watch runs beside it. Start-up removes the
// back-up among its first acts: while the back-up is there, the new version
// has not started. A process that has ended but is not reaped yet (a zombie)
// has ended too.
constexpr char kScript[] =
    "# Hands over to a downloaded version of the program, and takes the old\n"
    "# one back when the new one does not start.\n"
    "i=0\n"
    "while kill -0 \"$1\" 2>/dev/null && [ \"$i\" -lt 100 ]; do\n"
    "  sleep 0.1\n"
    "  i=$((i + 1))\n"
    "done\n"
    "cd -- \"$5\" || exit 1\n"
    "swapped=\n"
    "if mv -f -- \"$2\" \"$3\"; then\n"
    "  if mv -f -- \"$4\" \"$2\"; then\n"
    "    swapped=1\n"
    "  else\n"
    "    mv -f -- \"$3\" \"$2\"\n"
    "  fi\n"
    "fi\n"
    "if [ -n \"$swapped\" ]; then\n"
    "  (\n"
    "    ended() {\n"
    "      kill -0 \"$1\" 2>/dev/null || return 0\n"
    "      { read -r s < \"/proc/$1/stat\"; } 2>/dev/null || return 1\n"
    "      case \"${s##*\") \"}\" in Z*) return 0 ;; esac\n"
    "      return 1\n"
    "    }\n"
    "    new=$$\n"
    "    i=0\n"
    "    while [ -e \"$3\" ]; do\n"
    "      if ended \"$new\" || [ \"$i\" -ge $(($8 * 10)) ]; then\n"
    "        kill -KILL \"$new\" 2>/dev/null\n"
    "        if mv -f -- \"$3\" \"$2\"; then\n"
    "          printf '%s\\n' \"$7\" > \"$6\"\n"
    "        fi\n"
    "        exec \"$2\"\n"
    "      fi\n"
    "      sleep 0.1\n"
    "      i=$((i + 1))\n"
    "    done\n"
    "  ) &\n"
    "fi\n"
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

struct ScriptArguments {
  std::string pid, exePath, backUpPath, downloadPath, exeFolder, refusedPath, version, startSeconds;
};

bool StartDetached(const std::string& scriptPath, const ScriptArguments& a) {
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
                        a.pid.c_str(),
                        a.exePath.c_str(),
                        a.backUpPath.c_str(),
                        a.downloadPath.c_str(),
                        a.exeFolder.c_str(),
                        a.refusedPath.c_str(),
                        a.version.c_str(),
                        a.startSeconds.c_str(),
                        nullptr};
  pid_t child = 0;
  int rc = posix_spawn(&child, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

}  // namespace

bool WriteUpdateScript(const HandOver& handOver) {
  std::string dir = fw::CurrentDirectory();
  std::string exePath = fw::ExecutablePath();
  std::string exeFolder = fw::ExecutableFolder();
  struct stat info{};
  // A path the kernel marks as deleted names no file to replace.
  if (dir.empty() || exePath.empty() || exeFolder.empty() || stat(exePath.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "update: the running executable's file is unknown or gone; no hand-over\n");
    return false;
  }
  // The new version gets exactly the old one's permission bits, whatever
  // the umask gave the download: a client kept private stays private.
  if (chmod(handOver.downloadPath.c_str(), info.st_mode & 07777) != 0) {
    std::fprintf(stderr, "update: cannot give %s the executable's permissions: %s; no hand-over\n",
                 handOver.downloadPath.c_str(), std::strerror(errno));
    return false;
  }

  std::string scriptPath = (dir == "/" ? dir : dir + "/") + kUpdateScriptName;
  if (!WriteFile(scriptPath, kScript, sizeof kScript - 1)) {
    std::fprintf(stderr, "update: cannot write %s: %s; no hand-over\n", scriptPath.c_str(), std::strerror(errno));
    return false;
  }

  const ScriptArguments arguments{std::to_string(getpid()),
                                  exePath,
                                  (exeFolder == "/" ? exeFolder : exeFolder + "/") + kBackUpName,
                                  handOver.downloadPath,
                                  exeFolder,
                                  RefusedUpdatePath(exePath),
                                  handOver.version,
                                  std::to_string(std::max(handOver.startSeconds, 1))};
  if (!StartDetached(scriptPath, arguments)) {
    std::fprintf(stderr, "update: cannot start %s; no hand-over\n", scriptPath.c_str());
    // Nothing runs that would bring the program back; keep this one alive.
    unlink(scriptPath.c_str());
    return false;
  }
  _exit(0);
}
