#pragma once
// The desktop shortcut: a freedesktop .desktop file in the user's desktop
// folder whose Exec line starts the client by its full, quoted path; on
// Windows a .lnk on the Desktop (package/win32/shortcut.cpp). Which name it
// takes is one rule for both (shortcutplace.cpp).
#include <functional>
#include <string>
#include <vector>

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

// The executable named by the Exec line of a .desktop file (the argument of
// a bare `env` too, as ExecValue writes it).
bool ReadShortcutTarget(const std::string& shortcutPath, std::string& target);

// What the desktop shows of a shortcut.
struct ShortcutLook {
  std::string name;      // UTF-8, any characters; empty: the target's file name
  std::string iconPath;  // absolute; empty: no icon
};

// Writes a new .desktop file starting `targetPath` from its own folder. The
// desktop folder is created when missing. A file (or link) of that name is
// never overwritten: false then, as on any failure (the reason goes to
// standard error, except for a name that is taken).
bool CreateShortcut(const std::string& targetPath, const std::string& shortcutPath, const char* iconPath);
bool CreateShortcut(const std::string& targetPath, const std::string& shortcutPath, const ShortcutLook& look);

enum class Placed { kExisting, kCreated, kFailed, kFromDesktop };

// Gives `executablePath` a shortcut in `desktopFolder` named after its base
// name: "<base>.desktop" (".lnk" on Windows), or the first of
// "<base>-2.desktop", "-3", ... up to "-99" whose name is free, when a file
// of the name before starts something else. One of those names that already starts the executable is its
// shortcut (kExisting), left as it is. A new one shows `look`. `path`, when
// given, receives the file's path.
Placed PlaceShortcut(const std::string& executablePath, const std::string& desktopFolder,
                     const ShortcutLook& look = {}, std::string* path = nullptr);

// Start-up's rule: no shortcut for a client started from the desktop folder
// itself (kFromDesktop), none when any shortcut there starts the executable
// already (kExisting); otherwise PlaceShortcut with the look `lookOf` gives,
// asked for only then.
Placed EnsureShortcut(const std::string& executablePath, const std::string& desktopFolder,
                      const std::string& currentDirectory, const std::function<ShortcutLook()>& lookOf);

// The name of the icon file start-up writes into the client's data folder:
// "icon.png" (the logo as it is) on Linux, "icon.ico" on Windows.
extern const char kIconFileName[];

// Writes `png`, the package's logo, to `iconPath` for a shortcut to show (the
// folder is made, mode 0700, when missing); a file there with the same
// bytes is left alone. On Windows the file is an icon (.ico) of one image,
// the PNG as it is, which the shell reads since Vista. False, with the
// reason on standard error, when the bytes are no PNG picture or cannot be
// written.
bool WriteShortcutIcon(const std::vector<unsigned char>& png, const std::string& iconPath);

// Exec value that starts `path`: the path double-quoted with ", `, $ and the
// backslash escaped and % doubled; behind `env` when it holds a %, because GLib's
// desktops look for the program the Exec text names before they undo the
// %% and, not finding it, refuse the whole entry.
std::string ExecValue(const std::string& path);

}  // namespace shortcut
