/*
 * Clock and file helpers on the Win32 API: paths are widened on the way in, and found names are
 * narrowed on the way out.
 */
#include "update/selfinfo.h"

#include <windows.h>

#include "platform/win32/wide.h"

using fw::win32::Narrow;
using fw::win32::Widen;

// The unsigned millisecond count turns negative here after about 24.9 days and wraps after 49.7,
// so its sign says nothing about order.
std::int32_t GetTickCount32() { return static_cast<std::int32_t>(GetTickCount()); }

namespace {

// The folder's volume and index; false when it is no folder or cannot be opened.
bool FolderIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 is enough to query attributes and identity, and FILE_FLAG_BACKUP_SEMANTICS is needed
  // to open a folder at all.
  HANDLE handle = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(handle);
  return ok;
}

}  // namespace

bool IsSameDirectory(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (a.empty() || b.empty() || !FolderIdentity(a, ia) || !FolderIdentity(b, ib)) return false;
  // Volume serial and file index together identify a folder, so two spellings of one path compare
  // equal.
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

void RemoveFile(const std::string& path) { DeleteFileW(Widen(path).c_str()); }

std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(dir + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = Narrow(found.cFileName);
    // The match is case-sensitive, unlike usual Windows name lookup, and folders are listed too.
    if (name.starts_with(prefix)) names.push_back(std::move(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}
