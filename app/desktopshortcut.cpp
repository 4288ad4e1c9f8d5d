/*
 * Places the desktop shortcut at start-up, handing shortcut::EnsureShortcut a callback that works
 * out the title and icon from the configuration and the archive it holds.
 */
#include "app/desktopshortcut.h"

#include <string>
#include <vector>

#include "package/webdatafolders.h"
#include "platform/selfpath.h"

namespace app {

shortcut::Placed EnsureDesktopShortcut(LauncherConfig& config) {
  const std::string exe = fw::ExecutablePath();
  return shortcut::EnsureShortcut(exe, shortcut::DesktopFolder(), fw::CurrentDirectory(), [&] {
    shortcut::ShortcutLook look{config.GetGlobal().title, {}};
    const std::string data = WebDataFoldersOf(exe).data;
    std::vector<unsigned char> logo;
    if (!data.empty() && config.GetArchive().ReadEntry("config/logo.png", logo)) {
      const std::string icon = fw::JoinPath(data, shortcut::kIconFileName);
      // The path is set only once the icon file is written, so a failed write leaves it empty.
      if (shortcut::WriteShortcutIcon(logo, icon)) look.iconPath = icon;
    }
    return look;
  });
}

}  // namespace app
