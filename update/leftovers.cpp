#include "update/leftovers.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/selfpath.h"

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? dir + name : dir + "/" + name;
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
  std::vector<std::string> names = {kBackUpName, kUpdateScriptName};
  if (DIR* listing = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      if (std::strncmp(entry->d_name, kDownloadPrefix, sizeof kDownloadPrefix - 1) == 0) {
        names.emplace_back(entry->d_name);
      }
    }
    closedir(listing);
  }
  // unlink leaves folders alone, and removes a symbolic link, never its target.
  for (const std::string& name : names) unlink(Join(dir, name).c_str());
}
