#include "platform/mappedfile.h"

#include <windows.h>

#include "platform/selfpath.h"
#include "platform/win32/wide.h"

namespace fw {

namespace {
HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

MappedFile::~MappedFile() {
  if (m_data) UnmapViewOfFile(m_data);
  if (m_mapping != -1) CloseHandle(AsHandle(m_mapping));
  if (m_file != -1) CloseHandle(AsHandle(m_file));
}

MappedFile::Status MappedFile::Open(const std::string& path) {
  if (m_file != -1) return Status::kCannotOpen;
  // Others may read it; nobody may change, rename or delete it meanwhile.
  HANDLE file = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Status::kCannotOpen;
  m_file = reinterpret_cast<std::intptr_t>(file);
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) return Status::kNotAFile;
  if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) return Status::kCannotMap;
  m_size = static_cast<std::size_t>(size.QuadPart);
  if (m_size == 0) return Status::kEmpty;
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return Status::kCannotMap;
  m_mapping = reinterpret_cast<std::intptr_t>(mapping);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (!view) return Status::kCannotMap;
  m_data = static_cast<const unsigned char*>(view);
  return Status::kOk;
}

// A running image can be neither overwritten nor deleted, so its path,
// remembered at the first call, names it unless it was renamed meanwhile.
MappedFile::Status MappedFile::OpenSelf() { return Open(ExecutablePath()); }

}  // namespace fw
