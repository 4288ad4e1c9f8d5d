#include "update/leftovers.h"

#include <vector>

#include "platform/selfpath.h"
#include "update/selfinfo.h"

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string Join(const std::string& dir, const std::string& name) {
  return !dir.empty() && (dir.back() == '/' || dir.back() == '\\') ? dir + name : dir + kSeparator + name;
}

}  // namespace

std::string DownloadPath(const std::string& dir, const std::string& tick, const std::string& fileName) {
  return Join(dir, kDownloadPrefix + tick + "." + fileName);
}

std::string RefusedUpdatePath(const std::string& executablePath) {
  return Join(fw::FolderOf(executablePath), fw::BaseName(executablePath) + kRefusedUpdateSuffix);
}

void RemoveUpdateLeftovers(const std::string& dir) {
  if (dir.empty()) return;
  std::vector<std::string> names = NamesStartingWith(dir, kDownloadPrefix);
  names.emplace_back(kBackUpName);
  names.emplace_back(kUpdateScriptName);
  for (const std::string& name : names) RemoveFile(Join(dir, name));
}
