#pragma once
// The application object: start-up is the whole run of the program.
#include <memory>
#include <string>

#include "package/launcherconfig.h"
#include "platform/app.h"
#include "platform/bitmap.h"
#include "platform/scheduledcall.h"
#include "ui/webdata.h"

class CGameDialog;
struct UpdateTask;

class LauncherApp : public fw::App {
 public:
  LauncherApp();
  ~LauncherApp() override;

  // Stops at once without a display. Removes update leftovers, opens the
  // package, loads the configuration and the launcher picture, places the
  // desktop shortcut, then runs the windows.
  // Always false: no message loop of the application's own follows.
  bool InitInstance() override;
  // The process exit status: 0 after a complete start-up, 1 after a failure.
  int ExitInstance() override;

  LauncherConfig& GetConfig() { return m_config; }
  CGameDialog* GetGameDialog() { return m_pGameDialog; }
  // The game address the launcher handed back, or empty.
  const std::string& GetPendingGameUrl() const { return m_strGameUrl; }


 protected:
  // Where start-up hands over to the windows. The launcher runs first unless
  // the configuration names a first address; a game address the launcher
  // leaves behind then opens the game window.
  virtual void RunGameWindow(const std::string& url);
  virtual void RunLauncherWindow();

 private:
  // What a previous self-update left in the current directory, removed at every start.
  void RemoveUpdateLeftovers();
  // One line on standard error when no installed font can show the title.
  void ReportMissingTitleFont();
  // Tells the player, once the first window is up, that logins and progress
  // will not be saved, in a box nothing waits for.
  void ScheduleUnsavedNotice(const webdata::StorageProblem& problem);

  LauncherConfig m_config;
  // The update check the launcher starts. Kept to the end of the run, as its
  // worker may outlive the launcher: destroying it stops the worker and
  // waits for it, so no download goes on while the process ends.
  std::unique_ptr<UpdateTask> m_updateCheck;
  std::unique_ptr<fw::Picture> m_pLauncherImage;
  CGameDialog* m_pGameDialog = nullptr;
  std::string m_strGameUrl;
  int m_exitCode = 1;
  fw::ScheduledCall m_fontCheck;  // the pending font check of the game window
  fw::ScheduledCall m_unsavedNotice;
};
