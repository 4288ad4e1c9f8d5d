// Which file is a client's shortcut: one rule of names for every system.
#include <cstdio>

#include "package/shortcutbackend.h"

namespace shortcut {

namespace {
// "<base>-99<extension>" is the last name tried.
constexpr int kMaxNameNumber = 99;
}  // namespace

// Each candidate is read before it is created, so a second run finds the first run's shortcut
// instead of adding another. If Game.desktop starts another program, n = 2 gives Game-2.desktop.
// Only a taken name moves the search on; a failed write ends it, with `path` still naming that
// file.
Placed PlaceShortcut(const std::string& executablePath, const std::string& desktopFolder, const ShortcutLook& look,
                     std::string* path) {
  const std::string base = desktopFolder + backend::kSeparator + BaseName(executablePath);
  for (int n = 1; n <= kMaxNameNumber; ++n) {
    const std::string candidate = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + backend::kExtension;
    if (path) *path = candidate;
    std::string target;
    if (ReadShortcutTarget(candidate, target) && backend::SamePath(target, executablePath)) return Placed::kExisting;
    switch (backend::CreateIfFree(executablePath, candidate, look)) {
      case backend::Written::kCreated: return Placed::kCreated;
      case backend::Written::kFailed: return Placed::kFailed;
      case backend::Written::kTaken: break;  // another program's: never overwritten
    }
  }
  std::fprintf(stderr, "desktop shortcut: %s%s to %s-%d%s are all taken by other files\n", base.c_str(),
               backend::kExtension, base.c_str(), kMaxNameNumber, backend::kExtension);
  // No name was used, so the last candidate stored above must not be left behind.
  if (path) path->clear();
  return Placed::kFailed;
}

Placed EnsureShortcut(const std::string& executablePath, const std::string& desktopFolder,
                      const std::string& currentDirectory, const std::function<ShortcutLook()>& lookOf) {
  if (desktopFolder.empty() || executablePath.empty()) return Placed::kFailed;
  if (backend::SamePath(desktopFolder, currentDirectory)) return Placed::kFromDesktop;
  // This looks at every name up to the scan's limit, so a shortcut the user renamed still counts;
  // PlaceShortcut would check only the names it builds itself.
  if (HasDesktopShortcut(executablePath.c_str(), desktopFolder.c_str())) return Placed::kExisting;
  return PlaceShortcut(executablePath, desktopFolder, lookOf ? lookOf() : ShortcutLook{});
}

}  // namespace shortcut
