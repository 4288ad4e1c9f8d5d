// The packed client on a machine with Latin fonts only, and with a Chinese
// font as well (private fontconfig set-ups): the game window says on
// standard error which package brings a font for its title, or says nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/browser/testserver.h"
#include "tests/launcher/clientprocess.h"
#include "tests/support/fontsetup.h"
#include "tests/support/testsupport.h"

namespace {

constexpr unsigned kMeng = 0x68A6;  // 梦, the first character of the demo title

TEST(GameFonts, NoFontForTheTitleNamesThePackageOnce) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
  const std::string latin = testsupport::InstalledFontFile('A', kMeng);
  const std::string chinese = testsupport::InstalledFontFile(kMeng);
  ASSERT_FALSE(latin.empty() || chinese.empty()) << "needs a font without Chinese and one with it";
  // A game page that closes the client once it has loaded: its standard
  // error is then complete.
  TestServer server;
  ASSERT_TRUE(server.Start());
  server.AddFile("/game.html", "<html><body onload=\"window.external.JsCallClient('1','','')\">game</body></html>");
  testsupport::TempDir dir("game-fonts");
  mkdir((dir / "home").c_str(), 0755);
  auto entries = testsupport::DemoSkinEntries();
  for (auto& e : entries) {
    if (e.name != "config/cg.txt") continue;
    const auto at = e.data.find("firstUrl=\r\n");
    ASSERT_NE(at, std::string::npos);
    e.data.insert(at + 9, server.Url("/game.html"));
  }
  testsupport::WritePacked(dir / "DemoGame", testsupport::ReadFile(testsupport::LauncherBinary()), entries);

  const std::string line =
      "no installed font covers the title \"梦幻演示 微端\": install fonts-noto-cjk (or fonts-wqy-microhei)\n";
  for (const bool withChinese : {false, true}) {
    SCOPED_TRACE(withChinese ? "with a Chinese font" : "Latin fonts only");
    const testsupport::PrivateFonts fonts(withChinese ? std::vector{latin, chinese} : std::vector{latin});
    setenv("FONTCONFIG_FILE", fonts.ConfigFile().c_str(), 1);
    e2e::Client client(dir / "DemoGame", dir.path(), dir / "home");
    unsetenv("FONTCONFIG_FILE");
    ASSERT_EQ(client.Wait(30000), 0) << "the page did not close the game: " << client.Err();
    const std::string err = client.Err();
    const size_t at = err.find(line);
    EXPECT_EQ(at != std::string::npos, !withChinese) << err;
    if (at != std::string::npos) EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said more than once";
  }
}

}  // namespace
