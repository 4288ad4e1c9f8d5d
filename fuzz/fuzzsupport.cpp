#include "fuzz/fuzzsupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace fuzzsupport {

std::string WriteScratch(const char* tag, const std::uint8_t* data, std::size_t size) {
  static std::map<std::string, std::string> paths;
  std::string& path = paths[tag];
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz-" + tag + "-" + std::to_string(getpid());
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += std::size_t(n);
  }
  close(fd);
  return path;
}

}  // namespace fuzzsupport
