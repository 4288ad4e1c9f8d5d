#pragma once
// Start-up's desktop shortcut, the same on every system.
#include "package/launcherconfig.h"
#include "package/shortcut.h"

namespace app {

// No shortcut for a client started from the desktop folder, none when one
// there starts the executable already. A new one shows the game's title
// and the package's logo, written as the shortcut's icon into the client's
// data folder: a file the desktop can read for as long as the client is
// there (no logo, or none written: the shortcut has no icon of its own).
shortcut::Placed EnsureDesktopShortcut(LauncherConfig& config);

}  // namespace app
