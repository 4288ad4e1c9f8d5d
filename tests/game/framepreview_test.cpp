// clientpack's preview against the running game window: the same skin, read
// back from the screen, is the same picture outside the browser.
#include <gtk/gtk.h>

#include <memory>

#include "package/launcherconfig.h"
#include "game/gamedialog.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"
#include "tools/preview.h"
#include "platform/text.h"
#include "ui/webbrowser.h"

using namespace fw;
using namespace testenv;

namespace {

// Pixels of `preview` that differ from the screen at `window`, outside `browser`.
std::string Differences(DC& preview, const Shot& shot, const Rect& window, const Rect& browser, int* count) {
  std::string first;
  *count = 0;
  for (int y = 0; y < preview.Height(); ++y) {
    for (int x = 0; x < preview.Width(); ++x) {
      if (browser.PtInRect({x, y})) continue;
      const COLORREF want = preview.GetColor(x, y), got = shot.At(window.left + x, window.top + y);
      if (want == got) continue;
      if (++*count == 1) first = "first at " + std::to_string(x) + "," + std::to_string(y) + ": preview " + Hex(want) +
                                 ", screen " + Hex(got);
    }
  }
  return first;
}

class FramePreviewTest : public ::testing::Test {
 protected:
  // Opens the game window on the demo skin with `edits` (UTF-8 "from", "to"
  // pairs) made to its cg.txt.
  void Open(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    auto entries = testsupport::DemoSkinEntries();
    for (auto& e : entries) {
      if (e.name != "config/cg.txt") continue;
      std::string text = GbkToUtf8(e.data);
      for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
      }
      e.data = Utf8ToGbk(text);
    }
    testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()), entries);
    std::string error;
    skin = pack::SkinPackage::Open(dir / "exe", &error);
    ASSERT_TRUE(skin && skin->Loaded()) << error;
    config = std::make_unique<LauncherConfig>();
    ASSERT_TRUE(config->GetArchive().OpenFile(dir / "exe") && config->LoadIni("config/cg.txt") && config->Parse());
    dialog = std::make_unique<CGameDialog>(*config);
    dialog->SetGameUrl("about:blank");
    ASSERT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);
    ASSERT_TRUE(WaitFor([&] { return dialog->GetBrowser() != nullptr; }, 8000));
    Settle(300);
  }
  void TearDown() override {
    if (dialog) dialog->DestroyWindow();
    dialog.reset();
    Settle(50);
  }

  // Compares the window as it is now with the preview of its state.
  void ExpectScreenMatchesPreview(const std::string& state) {
    const Rect window = dialog->GetWindowRect();
    const bool maximized = dialog->IsMaximized();
    std::string error;
    auto preview = pack::PaintGamePreview(*skin, window.Width(), window.Height(), maximized, &error);
    ASSERT_TRUE(preview) << error;
    const Rect browser = pack::GameBrowserRect(*skin, window.Width(), window.Height(), maximized);
    Rect page = dialog->GetBrowser()->GetWindowRect();
    page.Offset(-window.left, -window.top);
    EXPECT_EQ(browser, page) << state;
    int count = 0;
    std::string first;
    const Shot shot = ScreenshotWhen(window.left, window.top, window.Width(), window.Height(), [&](const Shot& s) {
      first = Differences(*preview, s, window, browser, &count);
      return count == 0;
    });
    if (count) {
      // Kept for a look after the run.
      shot.SavePng(::testing::TempDir() + "frame-preview-" + state + "-screen.png");
      pack::WritePng(*preview, ::testing::TempDir() + "frame-preview-" + state + "-preview.png", &error);
    }
    EXPECT_EQ(count, 0) << state << ": " << first;
  }

  // The window starts maximized; then it is restored to its first size.
  void ExpectBothStatesMatch(const std::string& name, int restoredWidth) {
    ASSERT_TRUE(dialog->IsMaximized());
    ExpectScreenMatchesPreview(name + "-maximized");
    dialog->Restore();
    ASSERT_TRUE(WaitFor([&] { return dialog->GetWindowRect().Width() == restoredWidth; }));
    Settle(300);
    ExpectScreenMatchesPreview(name + "-normal");
  }

  testsupport::TempDir dir{"frame-preview"};
  std::unique_ptr<pack::SkinPackage> skin;
  std::unique_ptr<LauncherConfig> config;
  std::unique_ptr<CGameDialog> dialog;
};

TEST_F(FramePreviewTest, DemoSkin) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ExpectBothStatesMatch("demo", 800);
}

// Another look: a smaller window, title and logo elsewhere in other colours,
// captions in red, the link buttons moved.
TEST_F(FramePreviewTest, SmallSkinWithOtherColoursAndPlaces) {
  ASSERT_NO_FATAL_FAILURE(Open({{"title=梦幻演示 微端", "title=Small Skin 小"},
                                {"titleColor=16777215", "titleColor=65535"},
                                {"logx=4", "logx=12"},
                                {"logy=2", "logy=3"},
                                {"titlex= 30", "titlex=40"},
                                {"minGameWidth=800", "minGameWidth=640"},
                                {"minGameHeight=600", "minGameHeight=480"},
                                {"x=-272\r\ny=1\r\ntype=1", "x=-290\r\ny=0\r\ntype=1"},
                                {"title=官网\r\nurl=http://127.0.0.1:8765/index.html\r\ntips=打开官网\r\ncolor=16777215",
                                 "title=官网\r\nurl=http://127.0.0.1:8765/index.html\r\ntips=打开官网\r\ncolor=255"}}));
  ExpectBothStatesMatch("small", 640);
}

}  // namespace
