// The process's own paths on Linux.
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "platform/backend.h"
#include "platform/selfpath.h"

namespace fw {

namespace backend {

std::string ReadExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) return std::string();
    // A full buffer may hold a cut path: try again with more room.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace backend

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace fw
