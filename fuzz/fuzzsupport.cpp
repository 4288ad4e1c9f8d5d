/*
 * Writes fuzz input to scratch files and checks text for UTF-8; a file that cannot be opened or
 * written aborts the process.
 */
#include "fuzz/fuzzsupport.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace fuzzsupport {

std::string WriteScratch(const char* tag, const std::uint8_t* data, std::size_t size) {
  // One path per tag, with the process id in it so that parallel runs keep separate files.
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
  // write may accept fewer bytes than asked, so each round continues where the last stopped.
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

bool IsUtf8(std::string_view text) {
  std::size_t start = 0;
  // For "a", NUL, "b" the pieces start at 0 and 2; start then becomes 4, past the size of 3, and
  // the loop ends.
  while (start <= text.size()) {
    std::size_t nul = text.find('\0', start);
    if (nul == std::string_view::npos) nul = text.size();
    if (!g_utf8_validate(text.data() + start, gssize(nul - start), nullptr)) return false;
    start = nul + 1;
  }
  return true;
}

}  // namespace fuzzsupport
