/*
 * Maps a whole regular file read-only into memory and holds descriptor and view until the
 * destructor releases them. An object opens one file at most: once a descriptor is stored, Open
 * refuses, even if a later step failed.
 */
#include "platform/mappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

MappedFile::~MappedFile() {
  if (m_data) munmap(const_cast<unsigned char*>(m_data), m_size);
  if (m_file >= 0) close(static_cast<int>(m_file));
}

MappedFile::Status MappedFile::Open(const std::string& path) {
  if (m_file >= 0) return Status::kCannotOpen;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::kCannotOpen;
  // Stored before the checks, so the destructor closes it after any failure below.
  m_file = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Status::kNotAFile;
  m_size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a zero length.
  if (m_size == 0) return Status::kEmpty;
  void* view = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) return Status::kCannotMap;
  m_data = static_cast<const unsigned char*>(view);
  return Status::kOk;
}

// The link opens the running image even when its path names a newer file.
MappedFile::Status MappedFile::OpenSelf() { return Open("/proc/self/exe"); }

}  // namespace fw
