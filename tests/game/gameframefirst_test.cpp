// The game window's frame goes on screen before its browser exists: read back
// from the screen while the main loop is held, then the page loads, and what
// ran in between (layout changes, page calls, closing) behaved.
#include <gtk/gtk.h>

#include <memory>

#include "package/launcherconfig.h"
#include "game/framelogic.h"
#include "game/gamedialog.h"
#include "tests/browser/testserver.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/webkit/webscript.h"

using namespace fw;
using namespace testenv;

namespace {

constexpr COLORREF kCallsPageColor = RGB(30, 60, 200);
constexpr COLORREF kDemoTitleBar = RGB(0x2c, 0x52, 0x82);  // top of the demo title-bar slice

// Records the page calls that reach it.
constexpr const char* kCallsPage =
    "<!DOCTYPE html><html><body style='margin:0;background:rgb(30,60,200);height:100vh'>"
    "<script>var calls=[];function ClientCallJs(){calls.push(Array.prototype.slice.call(arguments).join(' '))}"
    "</script></body></html>";

class GameFrameFirstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    server.AddFile("/game.html", kCallsPage);
    testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()),
                             testsupport::DemoSkinEntries());
    config = std::make_unique<LauncherConfig>();
    ASSERT_TRUE(config->GetArchive().OpenFile(dir / "exe") && config->LoadIni("config/cg.txt") && config->Parse());
    dialog = std::make_unique<CGameDialog>(*config);
    dialog->SetGameUrl(server.Url("/game.html"));
    ASSERT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);  // as a modal run would
  }
  void TearDown() override {
    if (dialog) dialog->DestroyWindow();
    dialog.reset();
    Settle(50);
  }

  // Runs the main loop one dispatch at a time until the frame has drawn, so
  // that nothing runs after the paint that would not have run anyway.
  bool RunUntilFramePainted() {
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (dialog->PaintCount() == 0 && g_get_monotonic_time() < end) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return dialog->PaintCount() > 0;
  }

  std::string Eval(const std::string& script) {
    std::string error;
    const auto v = webscript::Evaluate(webkit::ViewOf(*dialog->GetBrowser()), script, 5000, &error);
    const std::string* s = v ? AsString(*v) : nullptr;
    return s ? *s : "error: " + error;
  }

  testsupport::TempDir dir{"game-frame-first"};
  TestServer server;
  std::unique_ptr<LauncherConfig> config;
  std::unique_ptr<CGameDialog> dialog;
};

TEST_F(GameFrameFirstTest, FrameIsOnScreenBeforeTheBrowserThenThePageLoadsWhereTheFrameIsNow) {
  ASSERT_TRUE(RunUntilFramePainted());
  ASSERT_EQ(dialog->GetBrowser(), nullptr) << "the browser was made before the frame painted";
  // The main loop stands still from here: the X server and the compositor
  // put the frame on screen without it.
  const Rect work = GetWorkArea();
  const Point title{work.left + 700, work.top + 1}, page{work.left + work.Width() / 2, work.top + 300};
  Shot shot = Screenshot(work.left, work.top, work.Width(), work.Height());
  for (int i = 0; i < 100 && !(Near(shot.At(title.x, title.y), kDemoTitleBar, 8) && Near(shot.At(page.x, page.y), kGamePageFill, 3)); ++i) {
    g_usleep(20000);
    shot = Screenshot(work.left, work.top, work.Width(), work.Height());
  }
  EXPECT_TRUE(Near(shot.At(title.x, title.y), kDemoTitleBar, 8)) << Hex(shot.At(title.x, title.y));
  EXPECT_TRUE(Near(shot.At(page.x, page.y), kGamePageFill, 3)) << Hex(shot.At(page.x, page.y));
  ASSERT_EQ(dialog->GetBrowser(), nullptr);

  // Meanwhile: a page call has no page to reach and is dropped; a layout
  // change is the browser's place once it is made; the keyboard goes to it.
  EXPECT_FALSE(dialog->NotifyPage(2, {5, 5}));
  dialog->Restore();
  ASSERT_TRUE(WaitFor([&] { return dialog->GetDocumentCount() >= 1; }, 8000));
  const Rect window = dialog->GetWindowRect();
  Rect place = game::BrowserRect(dialog->GetEdges(), window.Width(), window.Height(), false);
  place.Offset(window.left, window.top);
  EXPECT_EQ(dialog->GetBrowser()->GetWindowRect(), place);
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(webkit::ViewOf(*dialog->GetBrowser()))));
  EXPECT_EQ(Eval("calls.join('|')"), "");
  const Point inside{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
  shot = ScreenshotWhen(inside.x, inside.y, 1, 1, [&](const Shot& s) { return Near(s.At(inside.x, inside.y), kCallsPageColor, 3); });
  EXPECT_TRUE(Near(shot.At(inside.x, inside.y), kCallsPageColor, 3)) << Hex(shot.At(inside.x, inside.y));

  // Calls made now reach the page.
  EXPECT_TRUE(dialog->NotifyPage(2, {5, 5}));
  EXPECT_EQ(Eval("calls.join('|')"), "2 5 5");
}

TEST_F(GameFrameFirstTest, FullScreenBeforeTheBrowserPlacesItOverTheMonitor) {
  ASSERT_TRUE(RunUntilFramePainted());
  ASSERT_EQ(dialog->GetBrowser(), nullptr);
  dialog->ToggleFullScreen();
  ASSERT_TRUE(WaitFor([&] { return dialog->GetDocumentCount() >= 1; }, 8000));
  EXPECT_EQ(dialog->GetBrowser()->GetWindowRect(), GetMonitorRect());
  dialog->ToggleFullScreen();
  const Rect work = GetWorkArea();
  EXPECT_TRUE(WaitFor([&] { return dialog->GetBrowser()->GetWindowRect() == Rect{work.left, work.top + 27, work.right, work.bottom}; }));
}

TEST_F(GameFrameFirstTest, WindowGoneBeforeItsBrowserMakesNone) {
  dialog->DestroyWindow();
  Settle(400);
  EXPECT_EQ(dialog->GetBrowser(), nullptr);
  dialog.reset();
  Settle(100);  // nothing pending reaches the object that went
}

}  // namespace
