// Opening addresses and starting processes on Linux.
#include "platform/shell.h"

#include <gio/gio.h>

#include <spawn.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "platform/backend.h"

extern char** environ;

namespace fw {

namespace backend {

bool OpenWebAddress(const std::string& url) {
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return true;
  std::fprintf(stderr, "cannot open %s: %s\n", url.c_str(), error ? error->message : "no reason given");
  return false;
}

}  // namespace backend

bool StartProcess(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sockets, the X connection and the package mapping stay with this process.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own: it outlives this one and is not stopped with it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(rc));
    return false;
  }
  return true;
}

}  // namespace fw
