#pragma once
// The desktop shortcut: a freedesktop .desktop file in the user's desktop
// folder whose Exec line starts the client by its full, quoted path.
#include <string>

#include "platform/selfpath.h"

namespace shortcut {

// The process facts live in the framework; these names stay for callers.
using fw::BaseName;
using fw::ExecutablePath;

// The user's own desktop folder (XDG; $HOME/Desktop when not configured).
std::string DesktopFolder();

// True when a .desktop file in `desktopFolder` (no recursion, at most 1001
// files examined) starts exactly `executablePath`.
bool HasDesktopShortcut(const char* executablePath, const char* desktopFolder);

// The executable named by the Exec line of a .desktop file.
bool ReadShortcutTarget(const std::string& shortcutPath, std::string& target);

// Writes (or overwrites) a .desktop file starting `targetPath` from its own
// folder. The desktop folder is created when missing. False on any failure.
bool CreateShortcut(const std::string& targetPath, const std::string& shortcutPath, const char* iconPath);

// Exec value for `path`: double-quoted with ", `, $ and \ escaped and % doubled.
std::string QuoteExec(const std::string& path);

}  // namespace shortcut
