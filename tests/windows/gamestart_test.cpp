// The game start as start-up runs it, in one process under wine: the
// launcher's first page area is itself at an address holding the game
// header, so the control's BeforeNavigate2 for it starts the game; the
// launcher closes and hands the address back, and the game window opens
// maximized on the work area and navigates there. Wine makes no documents:
// the navigations are seen, no page is.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/gamedialog.h"
#include "launcher/launcherdialogs.h"
#include "package/launcherconfig.h"
#include "platform/app.h"
#include "platform/scheduledcall.h"
#include "platform/selfpath.h"
#include "tests/support/testsupport.h"
#include "ui/webbrowser.h"

namespace {

// Nothing listens on the discard port: the address is asked about, and its
// load fails, which changes nothing here.
const std::string kGame = "http://127.0.0.1:9/game.html";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The demo skin with its login page at the game address, and the header a
// part of that address (so lint has nothing to say about either).
void LoadSkin(const testsupport::TempDir& dir, LauncherConfig& config) {
  std::vector<pack::ZipEntry> entries = testsupport::DemoSkinEntries();
  for (pack::ZipEntry& entry : entries) {
    if (entry.name != "config/cg.txt") continue;
    entry.data = Replaced(entry.data, "gameheader=client://loadgame|", "gameheader=/game.html");
    entry.data = Replaced(entry.data, "url=http://127.0.0.1:8765/login.html", "url=" + kGame);
  }
  // Packed behind an executable image, as a client is: this test's own.
  testsupport::WritePacked(dir / "Game.exe", testsupport::ReadFile(fw::ExecutablePath()), entries);
  ASSERT_TRUE(config.GetArchive().OpenFile(dir / "Game.exe"));
  ASSERT_TRUE(config.LoadIni("config/cg.txt"));
  ASSERT_TRUE(config.Parse());
}

TEST(GameStart, TheLauncherHandsItsOwnAddressToAMaximizedGameWindow) {
  testsupport::TempDir dir;
  LauncherConfig config;
  ASSERT_NO_FATAL_FAILURE(LoadSkin(dir, config));
  std::unique_ptr<fw::Picture> picture;
  ASSERT_TRUE(config.LoadEntryPicture("config/main1.png", picture));
  testsupport::MessageBoxRecorder boxes(fw::IDCANCEL);

  std::string url;
  bool launcherTimedOut = false;
  {
    CLauncherTranslucentDlg launcher(std::move(picture), config, nullptr);
    fw::ScheduledCall bound;
    bound.After(30000, [&] {
      launcherTimedOut = true;
      launcher.EndDialog(fw::IDCANCEL);
      return false;
    });
    url = launcher.RunModal();
  }
  ASSERT_FALSE(launcherTimedOut) << "the launcher never recognised its page's address";
  ASSERT_EQ(url, kGame);

  // Start-up's next step, watched from outside through the public API.
  CGameDialog game(config);
  game.SetGameUrl(url);
  std::vector<std::string> asked;
  game.SetEventSink(kGameBrowserId, kBeforeNavigate2, [&](fw::ChildEvent& ev) { asked.push_back(ev.url); });
  fw::Rect rect, work;
  bool maximized = false, visible = false;
  int polls = 0;
  fw::ScheduledCall poll;
  poll.After(50, [&] {
    const bool seen = std::find(asked.begin(), asked.end(), kGame) != asked.end();
    if (!seen && ++polls < 400) return true;
    rect = game.GetWindowRect();
    work = fw::GetWorkArea();
    maximized = game.IsMaximized();
    visible = game.IsWindowVisible();
    game.CloseDialog();
    return false;
  });
  game.DoModal();

  EXPECT_NE(std::find(asked.begin(), asked.end(), kGame), asked.end()) << "the game window never asked for " << kGame;
  EXPECT_EQ(game.GetGameUrl(), kGame);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(maximized);
  EXPECT_EQ(rect, work);
  EXPECT_FALSE(work.IsEmpty());
  // No failure and no question came up on the way.
  EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
