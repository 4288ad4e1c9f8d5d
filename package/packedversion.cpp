/*
 * Runs another client's package through a throwaway LauncherConfig: open, inflate config/cg.txt,
 * parse, then ask for the version; a failure in the first three steps gives nullopt.
 */
#include "package/packedversion.h"

#include <vector>

#include "package/launcherconfig.h"

std::optional<std::string> ReadPackedVersion(const std::string& path) {
  LauncherConfig config;
  if (!config.GetArchive().OpenFileQuietly(path)) return std::nullopt;
  std::vector<unsigned char> text;
  if (config.GetArchive().ReadEntry("config/cg.txt", text, LauncherConfig::kMaxTextBytes) !=
          PackageArchive::ReadStatus::kOk ||
      !config.LoadIniText(text)) {
    return std::nullopt;
  }
  return config.ConfiguredVersion();
}
