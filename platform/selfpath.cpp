/*
 * Caches the running program's own path and splits or joins paths as plain strings: each split
 * works from the last separator and does not ask the file system.
 */
#include "platform/selfpath.h"

#include <string_view>

#include "platform/backend.h"

namespace fw {

namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "\\/";
constexpr char kSeparator = '\\';
#else
constexpr const char* kSeparators = "/";
constexpr char kSeparator = '/';
#endif

}  // namespace

std::string ExecutablePath() {
  // Filled once, at the first call; an empty result is kept too, with no second try.
  static const std::string path = backend::ReadExecutablePath();
  return path;
}

std::string ExecutableFolder() { return FolderOf(ExecutablePath()); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return std::string();
  // The root keeps its separator: "/" and, on Windows, "C:\".
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // The line above returns for an empty folder, so back() has a character to read. "/" and "a"
  // give "/a", not "//a".
  if (std::string_view(kSeparators).find(folder.back()) != std::string_view::npos) return folder + name;
  return folder + kSeparator + name;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BaseName(const std::string& path) {
  std::string name = FileName(path);
  // Searched in the name alone, so a folder's dot does not count: "/a.b/run" gives "run".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace fw
