#include "app/launcherapp.h"

#include <cstdio>
#include <vector>

#include "package/packedversion.h"
#include "package/startupmessage.h"
#include "app/desktopshortcut.h"
#include "app/startupmessagebox.h"
#include "package/webdatafolders.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"
#include "platform/processend.h"
#include "platform/selfpath.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "game/gamedialog.h"
#include "launcher/launcherdialogs.h"
#include "ui/webbrowser.h"
#include "update/leftovers.h"
#include "update/updatetask.h"

namespace {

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
    app::LogStartupFailure(NoDisplayReason());
    return false;
  }
  // Ended from outside (a signal on Linux, the session's end on Windows): the
  // update download in progress is stopped and its file removed first.
  fw::SetProcessEndHandler(StopAllUpdateTasks);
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

  app::EnsureDesktopShortcut(m_config);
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
  const std::string text = "无法保存游戏数据：" + fw::DisplayPath(problem.path) + "（" + problem.reason +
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
