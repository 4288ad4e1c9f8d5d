#include "app/launcherapp.h"

#include <glib-unix.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "package/packedversion.h"
#include "package/shortcut.h"
#include "package/startupmessage.h"
#include "app/startupmessagebox.h"
#include "package/webdatafolders.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"
#include "platform/selfpath.h"
#include "platform/trace.h"
#include "game/gamedialog.h"
#include "launcher/launcherdialogs.h"
#include "ui/webbrowser.h"
#include "update/leftovers.h"
#include "update/updatetask.h"

namespace {

// Runs on the UI loop, outside the signal handler: the update download in
// progress is stopped and its file removed, then the process ends as the
// signal asks, so whoever sent it sees it end by that signal.
gboolean OnEndSignal(gpointer data) {
  const int sig = GPOINTER_TO_INT(data);
  StopAllUpdateTasks();
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  return G_SOURCE_REMOVE;
}

// On the worker's thread: why no update came, when the check did not simply
// find nothing newer.
void ReportUpdateOutcome(UpdateOutcome outcome, bool stopped) {
  if (stopped) {
    std::fprintf(stderr, "update: stopped before it ended (the game started, or the client is closing); the next "
                 "start checks again\n");
    return;
  }
  if (outcome == UPDATE_NOT_NEWER) return;
  std::fprintf(stderr, "update: not updated: %s\n", UpdateOutcomeText(outcome));
}

}  // namespace

LauncherApp::LauncherApp() = default;
LauncherApp::~LauncherApp() = default;

bool LauncherApp::InitInstance() {
  // No window can open without a display: say so before anything is removed or written.
  if (!HasDisplay()) {
    app::LogStartupFailure(NoDisplayText());
    return false;
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, OnEndSignal, GINT_TO_POINTER(sig));
  app::SetStartupFailurePresenter(app::ShowStartupFailureBox);
  RemoveUpdateLeftovers();

  if (!m_config.GetArchive().OpenSelf()) return false;
  if (!m_config.LoadIni("config/cg.txt")) return false;
  if (!m_config.Parse()) {
    // An oversized count has been reported already.
    if (m_config.OversizedCount().empty()) app::LogStartupFailure("the configuration declares no link (linkCount)");
    return false;
  }
  MC_TRACE("configuration read");
  if (!m_config.LoadEntryPicture("config/main1.png", m_pLauncherImage)) return false;
  MC_TRACE("main1.png decoded");

  EnsureDesktopShortcut();
  m_exitCode = 0;

  // Before the first browser: cookies and cache of this executable only.
  // A failure is reported on stderr; the pages still work without them, but
  // a player who cannot save is told so as well.
  const app::WebDataFolders web = app::WebDataFoldersOf(fw::ExecutablePath());
  std::optional<webdata::StorageProblem> unsaved;
  if (web.data.empty())
    std::fprintf(stderr, "web data: the executable's path is unknown; the engine's default folders are used\n");
  else
    CWebBrowser::SetDataFolders(web.data, web.cache, &unsaved);
  if (unsaved) ScheduleUnsavedNotice(*unsaved);

  if (m_config.GetGlobal().firstUrl.size() > 2) {
    // No launcher in this run, so no update check either.
    m_pLauncherImage.reset();
    RunGameWindow(m_config.GetGlobal().firstUrl);
  } else {
    RunLauncherWindow();
    if (!m_strGameUrl.empty()) RunGameWindow(m_strGameUrl);
  }
  return false;
}

void LauncherApp::ScheduleUnsavedNotice(const webdata::StorageProblem& problem) {
  // A path is bytes; the box shows UTF-8.
  g_autofree gchar* path = g_filename_display_name(problem.path.c_str());
  const std::string text = std::string("无法保存游戏数据：") + path + "（" + problem.reason +
                           "）。\n登录信息和游戏进度不会被保存，游戏可以照常进行。";
  // Once the first window is up, above it: a box mapped before it would lie
  // beneath it where no window manager keeps it on top.
  m_unsavedNotice.WhenIdle([text] {
    // Nothing waits for it: the launcher and the game go on.
    fw::ShowNotice(nullptr, text, fw::BaseName(fw::ExecutablePath()));
    return false;
  });
}

int LauncherApp::ExitInstance() {
  m_pGameDialog = nullptr;
  return m_exitCode;
}

std::string LauncherApp::NoDisplayText() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return "no X display: DISPLAY is not set";
  return std::string("no X display: cannot open the display \"") + name + "\"";
}

void LauncherApp::ReportMissingTitleFont() {
  // Without a font for them, the skin's Chinese texts show as empty boxes
  // everywhere; the title stands for them all.
  const std::string& title = m_config.GetGlobal().title;
  if (!fw::FontCovers(title)) {
    std::fprintf(stderr, "no installed font covers the title \"%s\": install fonts-noto-cjk (or fonts-wqy-microhei)\n",
                 title.c_str());
  }
}

void LauncherApp::RemoveUpdateLeftovers() { ::RemoveUpdateLeftovers(fw::CurrentDirectory()); }

void LauncherApp::EnsureDesktopShortcut() {
  const std::string desktop = shortcut::DesktopFolder();
  if (desktop == fw::CurrentDirectory()) return;
  const std::string exe = fw::ExecutablePath();
  if (exe.empty() || shortcut::HasDesktopShortcut(exe.c_str(), desktop.c_str())) return;
  // The desktop shows the game's own title and logo. The logo goes into the
  // client's data folder, beside its web data: a file the desktop can read
  // for as long as the client is there.
  shortcut::ShortcutLook look{m_config.GetGlobal().title, {}};
  const std::string data = app::WebDataFoldersOf(exe).data;
  std::vector<unsigned char> logo;
  if (!data.empty() && m_config.GetArchive().ReadEntry("config/logo.png", logo)) {
    g_autofree gchar* icon = g_build_filename(data.c_str(), "icon.png", nullptr);
    if (shortcut::WriteShortcutIcon(logo, icon)) look.iconPath = icon;
  }
  shortcut::PlaceShortcut(exe, desktop, look);
}

void LauncherApp::RunLauncherWindow() {
  const GlobalConfig& g = m_config.GetGlobal();
  m_updateCheck = std::make_unique<UpdateTask>(nullptr, g.version, g.server, g.port, g.versionUrl, g.exeUrl,
                                               g.updateKey);
  m_updateCheck->packageVersionOf = ReadPackedVersion;
  // The task outlives its worker, the only caller.
  m_updateCheck->onOutcome = [task = m_updateCheck.get()](UpdateOutcome outcome) {
    ReportUpdateOutcome(outcome, task->cancelled);
  };
  CLauncherTranslucentDlg dialog(std::move(m_pLauncherImage), m_config, nullptr, m_updateCheck.get());
  m_strGameUrl = dialog.RunModal();
}

void LauncherApp::RunGameWindow(const std::string& url) {
  // The script bridge finds the window through the application while it runs.
  auto dialog = std::make_unique<CGameDialog>(m_config);
  dialog->SetGameUrl(url);
  m_pGameDialog = dialog.get();
  // Checked once the window is idle: drawing its title has set the fonts up
  // by then, and the check is a lookup. At exec it would hold the launcher's
  // picture back by a whole font set-up the launcher never needs.
  m_fontCheck.WhenIdle([this] {
    ReportMissingTitleFont();
    return false;
  });
  dialog->DoModal();
  if (m_fontCheck.IsPending()) {
    // Closed before it was ever idle: checked all the same, once.
    m_fontCheck.Cancel();
    ReportMissingTitleFont();
  }
  m_pGameDialog = nullptr;
}
