// The game window's page when its server cannot be reached or its web
// process dies: the client's error page in the skin's texts (or the
// defaults), and the game back by itself. In this process on a real display.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "package/launcherconfig.h"
#include "game/gamedialog.h"
#include "platform/text.h"
#include "tests/browser/testserver.h"
#include "tests/browser/webprocess.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/webkit/webscript.h"

using namespace fw;
using testenv::WaitFor;
using testsupport::ReadFile;

namespace {

constexpr const char* kGamePage = "<html><head><title>game</title></head><body>game</body></html>";

class GamePageRecoveryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (dialog) dialog->DestroyWindow();
    dialog.reset();
  }

  // The game window on the demo skin, with `global` added to its [global]
  // section (UTF-8), on `url`.
  bool Open(const std::string& url, const std::string& global = "") {
    auto entries = testsupport::DemoSkinEntries();
    for (auto& e : entries) {
      if (e.name != "config/cg.txt") continue;
      std::string text = GbkToUtf8(e.data);
      text.replace(text.find("[global]\r\n"), 10, "[global]\r\n" + global);
      e.data = Utf8ToGbk(text);
    }
    testsupport::WritePacked(dir / "exe", ReadFile(testsupport::LauncherBinary()), entries);
    config = std::make_unique<LauncherConfig>();
    if (!config->GetArchive().OpenFile(dir / "exe") || !config->LoadIni("config/cg.txt") || !config->Parse()) return false;
    dialog = std::make_unique<CGameDialog>(*config);
    dialog->SetGameUrl(url);
    if (!dialog->Create()) return false;
    dialog->ShowWindow(SW_SHOW);
    // The browser comes once the frame has painted.
    return WaitFor([&] { return dialog->GetBrowser() != nullptr; }, 8000);
  }
  std::string Title() {
    const char* t = webkit_web_view_get_title(webkit::ViewOf(*dialog->GetBrowser()));
    return t ? t : "";
  }
  // The page's visible text.
  std::string Shown() {
    std::string error;
    const auto v = webscript::Evaluate(webkit::ViewOf(*dialog->GetBrowser()), "document.body.innerText", 5000, &error);
    const std::string* s = v ? AsString(*v) : nullptr;
    return s ? *s : "error: " + error;
  }

  testsupport::TempDir dir{"game-recovery"};
  testsupport::MessageBoxRecorder boxes{IDCANCEL};
  std::unique_ptr<LauncherConfig> config;
  std::unique_ptr<CGameDialog> dialog;
};

TEST_F(GamePageRecoveryTest, UnreachableServerShowsTheErrorPageInChineseAndTheGameComesBack) {
  const int port = TestServer::ClosedPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(Open("http://127.0.0.1:" + std::to_string(port) + "/game.html"));
  // The demo skin names no error texts: the defaults.
  ASSERT_TRUE(WaitFor([&] { return Title() == "页面无法打开"; }, 10000)) << Title();
  const std::string shown = Shown();
  EXPECT_NE(shown.find("无法连接到服务器"), std::string::npos) << shown;
  EXPECT_NE(shown.find("重试"), std::string::npos) << shown;

  TestServer server;
  server.AddFile("/game.html", kGamePage);
  ASSERT_TRUE(server.Start("127.0.0.1", port));
  EXPECT_TRUE(WaitFor([&] { return Title() == "game"; }, 15000)) << Title();
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(GamePageRecoveryTest, DeadWebProcessShowsTheSkinsTextsAndReloadsTheGame) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  server.AddFile("/game.html", kGamePage);
  ASSERT_TRUE(Open(server.Url("/game.html"), "errorTitle=游戏断开了\r\ncrashMsg=游戏停止了\r\nretryTitle=重新进入\r\n"));
  ASSERT_TRUE(WaitFor([&] { return Title() == "game"; }, 10000)) << Title();

  ASSERT_GE(webprocess::KillOwnWebProcesses(), 1);
  ASSERT_TRUE(WaitFor([&] { return Title() == "游戏断开了"; }, 10000)) << Title();
  const std::string shown = Shown();
  EXPECT_NE(shown.find("游戏停止了"), std::string::npos) << shown;
  EXPECT_NE(shown.find("重新进入"), std::string::npos) << shown;
  EXPECT_TRUE(WaitFor([&] { return Title() == "game"; }, 10000)) << Title();
  EXPECT_FALSE(dialog->IsClosed());
}

}  // namespace
