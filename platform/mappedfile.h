#pragma once
// A whole file mapped read-only: the package reader inflates straight out of
// the running executable, and signatures are checked over downloads without
// copying them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fw {

class MappedFile {
 public:
  enum class Status {
    kOk,
    kCannotOpen,  // no such file, or no right to read it
    kNotAFile,    // a folder or a device; or its size cannot be read
    kEmpty,       // a file of no bytes: nothing to map
    kCannotMap,   // the mapping failed
  };

  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file at `path` (UTF-8). While mapped, other processes may read
  // the file; on Windows they cannot write, rename or delete it. An object
  // maps one file once.
  Status Open(const std::string& path);
  // The running executable's own image, even after its path has been
  // renamed or replaced.
  Status OpenSelf();

  const unsigned char* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }

 private:
  const unsigned char* m_data = nullptr;
  std::size_t m_size = 0;
  std::intptr_t m_file = -1;     // file descriptor, or HANDLE
  [[maybe_unused]] std::intptr_t m_mapping = -1;  // Windows: the mapping object's HANDLE
};

}  // namespace fw
