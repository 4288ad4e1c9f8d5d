// clientpack's preview against the running game window: the same skin, read
// back from the screen, is the same picture outside the browser.
#include <gtk/gtk.h>

#include <memory>

#include "app/launcherconfig.h"
#include "game/gamedialog.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"
#include "tools/preview.h"
#include "ui/webbrowserex.h"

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
  void SetUp() override {
    testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()),
                             testsupport::DemoSkinEntries());
    std::string error;
    skin = pack::SkinPackage::Open(dir / "exe", &error);
    ASSERT_TRUE(skin && skin->Loaded()) << error;
    config = std::make_unique<LauncherConfig>();
    ASSERT_TRUE(config->GetArchive().OpenFile(dir / "exe") && config->LoadIni("config/cg.txt") && config->Parse());
    dialog = std::make_unique<CGameDialog>(*config, [this] { return dialog.get(); });
    dialog->SetGameUrl("about:blank");
    ASSERT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);
    Settle(300);
  }
  void TearDown() override {
    if (dialog) dialog->DestroyWindow();
    dialog.reset();
    Settle(50);
  }

  // Compares the window as it is now with the preview of its state.
  void ExpectScreenMatchesPreview(const char* state) {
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

  testsupport::TempDir dir{"frame-preview"};
  std::unique_ptr<pack::SkinPackage> skin;
  std::unique_ptr<LauncherConfig> config;
  std::unique_ptr<CGameDialog> dialog;
};

TEST_F(FramePreviewTest, PreviewEqualsTheWindowMaximizedAndRestored) {
  ASSERT_TRUE(dialog->IsMaximized());
  ExpectScreenMatchesPreview("maximized");
  dialog->Restore();
  ASSERT_TRUE(WaitFor([&] { return dialog->GetWindowRect().Width() == 800; }));
  Settle(300);
  ExpectScreenMatchesPreview("normal");
}

}  // namespace
