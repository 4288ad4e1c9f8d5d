// The client on Windows, as far as it is built there: start-up reads its
// package and configuration and reports every failure as on Linux (message
// box "启动失败" and standard error, exit status 1), then gives the client its
// .lnk shortcut on the user's Desktop, with the logo as its icon. The launcher and game windows are not
// built for Windows yet; a configuration that loads says so and ends the run.
#include <cstdio>
#include <string>

#include "package/launcherconfig.h"
#include "package/startupmessage.h"
#include "app/desktopshortcut.h"
#include "app/startupmessagebox.h"
#include "platform/msgbox.h"
#include "platform/selfpath.h"

int main() {
  fw::ExecutablePath();
  app::SetStartupFailurePresenter(app::ShowStartupFailureBox);
  LauncherConfig config;
  if (!config.GetArchive().OpenSelf() || !config.LoadIni("config/cg.txt")) return 1;
  if (!config.Parse()) return 1;  // no link: nothing to show, and nothing said
  app::EnsureDesktopShortcut(config);

  const std::string text = "配置已读取 (" + std::to_string(config.GetLinks().size()) +
                           " 个链接)。Windows 版的启动器和游戏窗口尚未完成。";
  const std::string line = "Launcher: configuration of \"" + config.GetGlobal().title +
                           "\" loaded; the launcher and game windows are not built for Windows yet\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  fw::MessageBox(nullptr, text, fw::BaseName(fw::ExecutablePath()), fw::MB_OK);
  return 2;
}
