// clientpack's launcher preview against the launcher on screen: the picture
// over a known backdrop, with its link buttons, is the same outside the page
// areas (whose pages the preview only labels).
#include <gtk/gtk.h>

#include <memory>

#include "package/launcherconfig.h"
#include "launcher/launcherdialogs.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"
#include "tools/preview.h"

using namespace fw;
using namespace testenv;

namespace {

// Opaque and known in advance, so the blend of each translucent preview pixel can be worked out as
// a number.
constexpr COLORREF kBackdrop = RGB(0, 128, 128);

TEST(LauncherPreview, EqualsTheLauncherOnScreenOutsideThePageArea) {
  testsupport::TempDir dir("launcher-preview");
  testsupport::MessageBoxRecorder boxes;
  testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()),
                           testsupport::DemoSkinEntries());
  std::string error;
  // Preview and launcher both read this one packed file, so a difference between them comes from
  // the painting and not from the skin.
  auto skin = pack::SkinPackage::Open(dir / "exe", &error);
  ASSERT_TRUE(skin && skin->Loaded()) << error;
  auto preview = pack::PaintLauncherPreview(*skin, &error);
  ASSERT_TRUE(preview) << error;

  // Must be up before the launcher is shown: translucent pixels take on whatever lies beneath
  // them.
  auto backdrop = std::make_unique<Backdrop>(kBackdrop);
  Settle(100);
  LauncherConfig config;
  ASSERT_TRUE(config.GetArchive().OpenFile(dir / "exe") && config.LoadIni("config/cg.txt") && config.Parse());
  std::unique_ptr<fw::Picture> picture;
  ASSERT_TRUE(config.LoadEntryPicture("config/main1.png", picture));
  auto dialog = std::make_unique<CLauncherTranslucentDlg>(std::move(picture), config, nullptr);
  ASSERT_TRUE(dialog->Create());
  dialog->ShowWindow(SW_SHOW);
  Settle(300);

  const Rect window = dialog->GetWindowRect();
  // Equal sizes let one x,y index both the preview and the window in the loops below.
  ASSERT_EQ(window.Width(), preview->Width());
  ASSERT_EQ(window.Height(), preview->Height());
  std::vector<Rect> pages;
  for (const ButtonConfig& l : config.GetLinks()) {
    // Link positions are relative to the window: x=306 with width=300 gives left 306 and right
    // 606.
    if (l.type == 4) pages.push_back({l.x, l.y, l.x + l.width, l.y + l.height});
  }
  ASSERT_FALSE(pages.empty());
  // The preview's pixels over the backdrop, as the compositor blends them.
  auto expected = [&](int x, int y) {
    const std::uint32_t p = preview->GetPixel(x, y);
    const int a = int(p >> 24);
    // The colour is added unscaled, so it counts as already multiplied by alpha; only the backdrop
    // is weighted, and +127 rounds to nearest. With alpha 128, colour 64 and backdrop 128: 64 +
    // (128*127+127)/255 = 64 + 64 = 128.
    auto ch = [&](int shift, int bg) { return std::min(255, int((p >> shift) & 0xFF) + (bg * (255 - a) + 127) / 255); };
    return RGB(ch(16, GetRValue(kBackdrop)), ch(8, GetGValue(kBackdrop)), ch(0, GetBValue(kBackdrop)));
  };
  int off = 0;
  std::string first;
  ScreenshotWhen(window.left, window.top, window.Width(), window.Height(), [&](const Shot& shot) {
    // Restarts the count for each shot judged; the first mismatch then overwrites `first`, so both
    // describe the same shot.
    off = 0;
    for (int y = 0; y < window.Height(); ++y) {
      for (int x = 0; x < window.Width(); ++x) {
        bool inPage = false;
        for (const Rect& r : pages) inPage |= r.PtInRect({x, y});
        if (inPage) continue;
        // One step of rounding where the compositor blends partial alpha.
        const COLORREF want = expected(x, y), got = shot.At(window.left + x, window.top + y);
        if (Near(want, got, 1)) continue;
        if (++off == 1) first = std::to_string(x) + "," + std::to_string(y) + ": preview " + Hex(want) + ", screen " + Hex(got);
      }
    }
    return off == 0;
  });
  EXPECT_EQ(off, 0) << "first at " << first;
  dialog->DestroyWindow();
  Settle(50);
}

}  // namespace
