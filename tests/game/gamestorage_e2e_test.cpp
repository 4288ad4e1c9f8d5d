// The packed client whose data folder cannot be made: the game plays all the
// same, and the player is told once, in a box that waits for nothing, and on
// standard error.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cerrno>

#include "tests/browser/testserver.h"
#include "tests/launcher/clientprocess.h"
#include "tests/support/testsupport.h"

namespace {

constexpr unsigned kGamePage = 0xC828A0;
constexpr char kDemoTitle[] = "梦幻演示 微端";
constexpr char kBoxCaption[] = "DemoGame";  // the executable, and the box's caption

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(GameStorage, ADataFolderThatCannotBeMadeIsToldOnceWhileTheGamePlays) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
  TestServer server;
  ASSERT_TRUE(server.Start());
  server.AddFile("/game.html", "<!DOCTYPE html><html><body style='margin:0;background:rgb(200,40,160)'></body></html>");
  testsupport::TempDir dir("game-storage");
  mkdir((dir / "home").c_str(), 0755);
  auto entries = testsupport::DemoSkinEntries();
  for (auto& e : entries) {
    if (e.name != "config/cg.txt") continue;
    const auto at = e.data.find("firstUrl=\r\n");
    ASSERT_NE(at, std::string::npos);
    e.data.insert(at + 9, server.Url("/game.html"));
  }
  testsupport::WritePacked(dir / kBoxCaption, testsupport::ReadFile(testsupport::LauncherBinary()), entries);
  // Nothing can be made under a regular file, whoever runs the test (root too).
  testsupport::WriteFile(dir / "blocker", "a file, not a folder");
  const std::string folder = dir / "blocker/data/DemoGame";

  e2e::Client client(dir / kBoxCaption, dir.path(), dir / "home", {{"XDG_DATA_HOME", dir / "blocker/data"}});
  unsigned long game = 0, box = 0;
  auto pageShown = [&] {
    // Near the lower left corner: the box stands in the middle of the screen.
    const e2e::Geometry g = e2e::WindowGeometry(game);
    return e2e::ScreenPixelIs(g.x + 60, g.y + g.height - 60, kGamePage);
  };
  ASSERT_TRUE(e2e::WaitUntil([&] {
    for (unsigned long w : client.VisibleWindows()) {
      if (e2e::WindowName(w) == kDemoTitle) game = w;
      if (e2e::WindowName(w) == kBoxCaption) box = w;
    }
    return game && box && pageShown();
  }, 20000)) << "game window " << game << ", box " << box << "\n" << client.Err();
  // On top of the game window, not beneath it.
  const e2e::Geometry b = e2e::WindowGeometry(box);
  EXPECT_FALSE(e2e::ScreenPixelIs(b.x + b.width / 2, b.y + b.height / 2, kGamePage));

  const std::string err = client.Err();
  EXPECT_EQ(Occurrences(err, "not saved"), 1u) << err;
  EXPECT_NE(err.find("web data: cannot create the folder " + folder + ": " + g_strerror(ENOTDIR) +
                     "; logins and page storage are not saved\n"),
            std::string::npos)
      << err;

  // The box names the folder and why; the player can copy it from there.
  ASSERT_TRUE(e2e::Run("xdotool windowfocus --sync " + std::to_string(box) + " key shift+Tab ctrl+c"));
  std::string copied;
  e2e::WaitUntil([&] {
    g_autofree gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    copied = text ? text : "";
    return copied.find(folder) != std::string::npos;
  }, 5000);
  EXPECT_NE(copied.find("无法保存游戏数据：" + folder + "（" + g_strerror(ENOTDIR) + "）"), std::string::npos) << copied;

  // Told once: no second box comes, and closing this one leaves the game.
  e2e::WaitUntil([] { return false; }, 1000);
  int boxes = 0;
  for (unsigned long w : client.VisibleWindows()) boxes += e2e::WindowName(w) == kBoxCaption;
  EXPECT_EQ(boxes, 1);
  ASSERT_TRUE(e2e::Run("xdotool windowfocus --sync " + std::to_string(box) + " key Escape"));
  EXPECT_TRUE(e2e::WaitUntil([&] {
    for (unsigned long w : client.VisibleWindows())
      if (w == box) return false;
    return true;
  }, 5000));
  EXPECT_TRUE(client.Running());
  EXPECT_TRUE(pageShown());
}

}  // namespace
