// The launcher windows in this process on real GTK windows and pages: which
// controls each [linkN] makes and with which IDs, what a missing picture
// stops, page areas revealed together, and the game header rules.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "app/launcherapp.h"
#include "launcher/launcherdialogs.h"
#include "platform/text.h"
#include "tests/browser/testserver.h"
#include "tests/browser/webprocess.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/xskinbutton.h"

using testsupport::MessageBoxRecorder;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

class LauncherWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
    ASSERT_TRUE(server.Start());
    server.AddFile("/a.html", "<html><body style='background:#123'>a</body></html>");
    server.AddFile("/b.html", "<html><body style='background:#321'>b</body></html>");
  }
  void TearDown() override {
    if (dialog) {
      dialog->DestroyWindow();
      delete dialog;
    }
  }

  // Loads `cg` with the demo pictures (plus `extra` entries) into the
  // application's configuration and opens the launcher modeless, with its
  // page areas made (they follow the first frame).
  bool OpenLauncher(const std::string& cg, std::vector<pack::ZipEntry> extra = {}) {
    return ShowLauncher(cg, std::move(extra)) && fw::RunLoopUntil([&] { return layer->AreLinksComplete(); }, 10000);
  }
  // The same, returning as soon as both windows are shown.
  bool ShowLauncher(const std::string& cg, std::vector<pack::ZipEntry> extra = {}) {
    auto entries = testsupport::DemoSkinEntries();
    for (auto& e : entries)
      if (e.name == "config/cg.txt") e.data = cg;
    entries.insert(entries.end(), extra.begin(), extra.end());
    testsupport::WritePacked(dir / "exe", ReadFile(testsupport::LauncherBinary()), entries);
    LauncherConfig& config = app.GetConfig();
    if (!config.GetArchive().OpenFile(dir / "exe") || !config.LoadIni("config/cg.txt") || !config.Parse()) return false;
    std::unique_ptr<fw::Picture> picture;
    if (!config.LoadEntryPicture("config/main1.png", picture)) return false;
    dialog = new CLauncherTranslucentDlg(std::move(picture), config, nullptr);
    if (!dialog->Create()) return false;
    dialog->ShowWindow(fw::SW_SHOW);  // as a modal run would
    layer = dynamic_cast<CLauncherStandardDlg*>(dialog->GetControlLayer());
    return layer != nullptr;
  }
  static pack::ZipEntry Copy(const std::string& from, const std::string& to) {
    for (const auto& e : testsupport::DemoSkinEntries())
      if (e.name == from) return {to, e.data, true};
    return {to, "", true};
  }
  std::string Global(const std::string& header = "client://loadgame|") {
    return "[global]\r\ntitle=" + fw::Utf8ToGbk("标题") + "\r\ngameheader=" + header + "\r\nloginCenterColor=12492\r\n";
  }

  TempDir dir{"launcher-window"};
  TestServer server;
  LauncherApp app;
  MessageBoxRecorder boxes;
  CLauncherTranslucentDlg* dialog = nullptr;
  CLauncherStandardDlg* layer = nullptr;
};

TEST_F(LauncherWindowTest, PictureLayerAndButtonsPaintBeforeAnyPageArea) {
  ASSERT_TRUE(ShowLauncher(Global() + "linkCount=3\r\n"
                           "[link1]\r\ntype=2\r\nx=800\r\ny=168\r\n"
                           "[link2]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=300\r\nheight=80\r\nurl=" + server.Url("/a.html") +
                           "\r\n[link3]\r\ntype=3\r\nx=825\r\ny=175\r\n"));
  // Shown together at the picture's place and size, buttons on either side
  // of the page area already there, no web view yet.
  EXPECT_TRUE(dialog->IsWindowVisible());
  EXPECT_TRUE(layer->IsWindowVisible());
  EXPECT_EQ(layer->GetWindowRect(), dialog->GetWindowRect());
  EXPECT_EQ(dialog->GetWindowRect().Width(), 858);
  EXPECT_NE(layer->GetDlgItem(202), nullptr);
  EXPECT_NE(layer->GetDlgItem(203), nullptr);
  EXPECT_EQ(layer->GetDlgItem(150), nullptr);
  EXPECT_FALSE(layer->AreLinksComplete());

  // The last look before the page area exists finds both windows painted.
  bool paintedFirst = false;
  ASSERT_TRUE(fw::RunLoopUntil([&] {
    if (!layer->GetDlgItem(150)) paintedFirst = dialog->PaintCount() > 0 && layer->PaintCount() > 0;
    return layer->AreLinksComplete();
  }, 10000));
  EXPECT_TRUE(paintedFirst);
  ASSERT_NE(layer->GetDlgItem(150), nullptr);
  // The header is set, so the page's own document is the first one to complete.
  ASSERT_TRUE(fw::RunLoopUntil([&] { return layer->IsPageShown(); }, 20000));
  EXPECT_EQ(layer->GetDocumentCount(), 1);
  EXPECT_NE(dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150))->GetLocationURL().find("/a.html"), std::string::npos);
}

TEST_F(LauncherWindowTest, LinksMakeButtonsAndPageAreasByTypeRevealedTogether) {
  server.SetDelay("/a.html", 1500);
  const fw::Rect second{100, 300, 500, 400};
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=5\r\n"
                           "[link1]\r\ntype=2\r\nx=800\r\ny=168\r\n"
                           "[link2]\r\ntype=9\r\nx=10\r\ny=10\r\n"
                           "[link3]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=300\r\nheight=80\r\nurl=" + server.Url("/a.html") +
                           "\r\n[link4]\r\ntype=3\r\nx=825\r\ny=175\r\n"
                           "[link5]\r\ntype=4\r\nx=100\r\ny=300\r\nwidth=400\r\nheight=100\r\nurl=" + server.Url("/b.html") + "\r\n",
                           {Copy("config/3_n.png", "config/4_n.png"), Copy("config/3_d.png", "config/4_d.png")}));
  EXPECT_EQ(dialog->GetWindowText(), "标题");
  EXPECT_EQ(layer->GetWindowText(), "标题");

  // Buttons: ID 200 + type, sized by their normal picture; type 9 makes nothing.
  auto* minimize = dynamic_cast<CxSkinButton*>(layer->GetDlgItem(202));
  auto* close = dynamic_cast<CxSkinButton*>(layer->GetDlgItem(203));
  ASSERT_TRUE(minimize && close);
  EXPECT_EQ(layer->GetDlgItem(209), nullptr);
  EXPECT_EQ(layer->GetLinkButtons().size(), 2u);
  EXPECT_EQ(minimize->GetKindTag(), 2);
  EXPECT_EQ(minimize->GetLinkUrl(), "_blank");
  const fw::Rect closeRect = close->GetWindowRect();
  EXPECT_EQ(closeRect.Width(), 26);
  EXPECT_EQ(closeRect.Height(), 24);

  // Page areas: 150 and 151 in configuration order, hidden, the placeholder on the last one.
  auto* first = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150));
  auto* other = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(151));
  ASSERT_TRUE(first && other);
  EXPECT_FALSE(first->IsWindowVisible());
  EXPECT_FALSE(other->IsWindowVisible());
  EXPECT_EQ(layer->GetHtmlRect(), second);
  EXPECT_FALSE(layer->IsPageShown());

  // The first completed document of area 150 shows every area at once.
  ASSERT_TRUE(fw::RunLoopUntil([&] { return layer->IsPageShown(); }, 20000));
  EXPECT_TRUE(first->IsWindowVisible());
  EXPECT_TRUE(other->IsWindowVisible());
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(LauncherWindowTest, TwoPageAreasShareOneWebProcess) {
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=2\r\n"
                           "[link1]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=300\r\nheight=80\r\nurl=" + server.Url("/a.html") +
                           "\r\n[link2]\r\ntype=4\r\nx=100\r\ny=300\r\nwidth=400\r\nheight=100\r\nurl=" +
                           server.Url("/b.html") + "\r\n"));
  auto* first = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150));
  auto* second = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(151));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(fw::RunLoopUntil([&] {
    return !webkit_web_view_is_loading(webkit::ViewOf(*first)) && !webkit_web_view_is_loading(webkit::ViewOf(*second)) &&
           second->GetLocationURL().find("/b.html") != std::string::npos;
  }, 20000));
  EXPECT_EQ(webprocess::OwnWebProcesses().size(), 1u);
  // Page areas are composited in software.
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(webkit::ViewOf(*second))),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// True when the screen shows `color` (give or take rounding) at each of
// `points` of `w` (screen read-back).
bool ScreenShows(fw::Window& w, fw::COLORREF color, std::initializer_list<fw::Point> points) {
  const fw::Rect r = w.GetWindowRect();
  for (const fw::Point& p : points) {
    g_autoptr(GdkPixbuf) shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left + p.x, r.top + p.y, 1, 1);
    if (!shot) return false;
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    const bool same = std::abs(px[0] - fw::GetRValue(color)) <= 3 && std::abs(px[1] - fw::GetGValue(color)) <= 3 &&
                      std::abs(px[2] - fw::GetBValue(color)) <= 3;
    if (!same) return false;
  }
  return true;
}

TEST_F(LauncherWindowTest, PageAreaShowsTheCentreColourUntilItsOwnPageCommits) {
  // A page that leaves its lower part to the view's background.
  server.AddFile("/late.html", "<html><body style='margin:0'><div style='height:40px;background:#321'></div></body></html>");
  server.SetDelay("/late.html", 5000);
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=2\r\n"
                           "[link1]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=300\r\nheight=80\r\nurl=" + server.Url("/a.html") +
                           "\r\n[link2]\r\ntype=4\r\nx=100\r\ny=300\r\nwidth=400\r\nheight=100\r\nurl=" +
                           server.Url("/late.html") + "\r\n"));
  auto* fast = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150));
  auto* slow = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(151));
  ASSERT_TRUE(fast && slow);
  const fw::COLORREF centre = 12492;  // loginCenterColor of Global()

  // Revealed by the first area's page while the second one's is held back.
  ASSERT_TRUE(fw::RunLoopUntil([&] { return layer->IsPageShown(); }, 20000));
  // Long enough for the layer to repaint without its placeholder block.
  fw::RunLoopUntil([] { return false; }, 1200);
  EXPECT_TRUE(ScreenShows(*slow, centre, {{5, 5}, {200, 50}, {394, 94}}));
  EXPECT_TRUE(webkit_web_view_is_loading(webkit::ViewOf(*slow))) << "the slow page should not have arrived yet";
  EXPECT_TRUE(fw::RunLoopUntil([&] { return ScreenShows(*fast, fw::RGB(0x11, 0x22, 0x33), {{150, 40}}); }, 3000));

  // Its own page replaces the colour; where the page draws nothing the
  // engine's white shows, not the centre colour.
  EXPECT_TRUE(fw::RunLoopUntil([&] { return ScreenShows(*slow, fw::RGB(0x33, 0x22, 0x11), {{5, 5}, {394, 35}}); },
                               15000));
  EXPECT_TRUE(fw::RunLoopUntil([&] { return ScreenShows(*slow, fw::RGB(0xFF, 0xFF, 0xFF), {{5, 50}, {394, 94}}); },
                               3000));
}

TEST_F(LauncherWindowTest, MissingLinkPictureStopsTheRemainingLinks) {
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=3\r\n"
                           "[link1]\r\ntype=1\r\nx=10\r\ny=10\r\nurl=http://127.0.0.1/\r\n"
                           "[link2]\r\ntype=2\r\nx=50\r\ny=10\r\n"  // no 2_n.png in the package
                           "[link3]\r\ntype=3\r\nx=825\r\ny=175\r\n",
                           {Copy("config/1_n.png", "config/1_n.png")}));
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "读取图片失败");
  EXPECT_NE(layer->GetDlgItem(201), nullptr);
  EXPECT_EQ(layer->GetDlgItem(202), nullptr);
  EXPECT_EQ(layer->GetDlgItem(203), nullptr);
  EXPECT_TRUE(dialog->IsWindowVisible());  // the launcher stays up
}

TEST_F(LauncherWindowTest, EmptyGameHeaderStartsTheGameOnThePagesOwnAddress) {
  // Every address holds an empty header; the first web address the area
  // loads is its own page's.
  ASSERT_TRUE(OpenLauncher(Global("") + "linkCount=1\r\n[link1]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=300\r\n"
                           "height=80\r\nurl=" + server.Url("/a.html") + "\r\n"));
  ASSERT_TRUE(fw::RunLoopUntil([&] { return !dialog->GetGameUrl().empty(); }, 10000));
  EXPECT_EQ(dialog->GetGameUrl(), server.Url("/a.html"));
  EXPECT_TRUE(fw::RunLoopUntil([&] { return !dialog->IsWindowVisible() && !layer->IsWindowVisible(); }, 5000));
}

TEST_F(LauncherWindowTest, HeaderInAnotherLetterCaseChangesNothing) {
  // The page follows the header in capitals first, then the real one: only
  // the second may start the game.
  server.AddFile("/go.html",
                 "<html><body><a id='upper' href='CLIENT://LOADGAME|http://127.0.0.1/upper'>1</a>"
                 "<a id='lower' href='client://loadgame|http://127.0.0.1/lower'>2</a><script>"
                 "setTimeout(function(){document.getElementById('upper').click()},50);"
                 "setTimeout(function(){document.getElementById('lower').click()},800);</script></body></html>");
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=1\r\n[link1]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=300\r\n"
                           "height=80\r\nurl=" + server.Url("/go.html") + "\r\n"));
  ASSERT_TRUE(fw::RunLoopUntil([&] { return !dialog->GetGameUrl().empty(); }, 20000));
  EXPECT_EQ(dialog->GetGameUrl(), "http://127.0.0.1/lower");
}

// The game address is handed on as the page wrote it, characters GBK cannot
// hold included (the engine gives them percent-encoded).
TEST_F(LauncherWindowTest, GameAddressKeepsCharactersGbkCannotHold) {
  const std::string game = server.Url("/game.html") + "?name=玩家𠀀😀#€𠀀";
  server.AddFile("/go.html", "<html><head><meta charset='utf-8'></head><body><a id='go' href='client://loadgame|" +
                                 game + "'>go</a><script>setTimeout(function(){document.getElementById('go').click()},"
                                 "50);</script></body></html>");
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=1\r\n[link1]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=300\r\n"
                           "height=80\r\nurl=" + server.Url("/go.html") + "\r\n"));
  ASSERT_TRUE(fw::RunLoopUntil([&] { return !dialog->GetGameUrl().empty(); }, 20000));
  g_autofree char* unescaped = g_uri_unescape_string(dialog->GetGameUrl().c_str(), nullptr);
  ASSERT_NE(unescaped, nullptr) << dialog->GetGameUrl();
  EXPECT_EQ(std::string(unescaped), game);
}

std::string PageTitle(CWebBrowser* area) {
  const char* title = area ? webkit_web_view_get_title(webkit::ViewOf(*area)) : nullptr;
  return title ? title : "";
}

std::string AreaLink(int n, int x, int y, const std::string& url) {
  return "[link" + std::to_string(n) + "]\r\ntype=4\r\nx=" + std::to_string(x) + "\r\ny=" + std::to_string(y) +
         "\r\nwidth=300\r\nheight=100\r\nurl=" + url + "\r\n";
}

// Samples `points` of `area` on screen for `ms`: each sample must show one of `allowed`.
::testing::AssertionResult ShowsOnlyFor(fw::Window& area, std::initializer_list<fw::COLORREF> allowed,
                                        std::initializer_list<fw::Point> points, int ms) {
  std::string seen;
  fw::RunLoopUntil([&] {
    for (const fw::Point& p : points) {
      bool any = false;
      for (fw::COLORREF c : allowed) any = any || ScreenShows(area, c, {p});
      if (any) continue;
      const fw::Rect r = area.GetWindowRect();
      g_autoptr(GdkPixbuf) shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left + p.x, r.top + p.y, 1, 1);
      const guchar* px = shot ? gdk_pixbuf_get_pixels(shot) : nullptr;
      char text[64];
      std::snprintf(text, sizeof text, "(%d,%d) showed #%02X%02X%02X", p.x, p.y, px ? px[0] : 0, px ? px[1] : 0,
                    px ? px[2] : 0);
      seen = text;
      return true;
    }
    return false;
  }, ms);
  if (seen.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << seen;
}

TEST_F(LauncherWindowTest, EveryPageAreaShowsTheCentreColourWhileTheFirstPageIsHeldBack) {
  // Both areas lie on opaque parts of the picture.
  server.SetDelay("/a.html", 4000);
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=2\r\n" + AreaLink(1, 306, 206, server.Url("/a.html")) +
                           AreaLink(2, 40, 440, server.Url("/b.html"))));
  auto* first = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150));
  auto* second = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(151));
  ASSERT_TRUE(first && second);
  const fw::COLORREF centre = 12492;
  ASSERT_TRUE(fw::RunLoopUntil([&] { return ScreenShows(*second, centre, {{5, 5}}); }, 5000));
  ASSERT_FALSE(layer->IsPageShown());
  EXPECT_TRUE(ShowsOnlyFor(*first, {centre}, {{5, 5}, {150, 50}, {294, 94}}, 2500)) << "the first area";
  EXPECT_TRUE(ShowsOnlyFor(*second, {centre}, {{5, 5}, {294, 94}}, 200)) << "the second area";
  EXPECT_FALSE(layer->IsPageShown()) << "the first page should still be held back";
  EXPECT_TRUE(fw::RunLoopUntil([&] { return ScreenShows(*first, fw::RGB(0x11, 0x22, 0x33), {{150, 50}}); }, 15000));
}

TEST_F(LauncherWindowTest, ARevealedAreaShowsTheCentreColourUntilItsPagePaints) {
  // The page's engine process is kept busy from just after the load: the
  // area is revealed before the engine can draw anything in it.
  server.AddFile("/busy.html",
                 "<html><body style='margin:0;background:#1E3CC8'><script>addEventListener('load', function() {"
                 "setTimeout(function() { var end = Date.now() + 3000; while (Date.now() < end) {} }, 0); });"
                 "</script></body></html>");
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=1\r\n" + AreaLink(1, 306, 206, server.Url("/busy.html"))));
  auto* area = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150));
  ASSERT_TRUE(area);
  ASSERT_TRUE(fw::RunLoopUntil([&] { return layer->IsPageShown(); }, 20000));
  const fw::COLORREF centre = 12492, page = fw::RGB(0x1E, 0x3C, 0xC8);
  EXPECT_TRUE(ShowsOnlyFor(*area, {centre, page}, {{5, 5}, {150, 50}, {294, 94}}, 2000));
  EXPECT_TRUE(fw::RunLoopUntil([&] { return ScreenShows(*area, page, {{5, 5}, {294, 94}}); }, 10000));
}

TEST_F(LauncherWindowTest, UnreachablePageShowsTheErrorPageAndComesBackByItself) {
  const int port = TestServer::ClosedPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=1\r\n" +
                           AreaLink(1, 306, 206, "http://127.0.0.1:" + std::to_string(port) + "/login.html")));
  auto* area = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150));
  ASSERT_TRUE(area);
  // The error page reveals the area like any first page; the skin has no
  // texts of its own, so the defaults show.
  ASSERT_TRUE(fw::RunLoopUntil([&] { return layer->IsPageShown() && PageTitle(area) == "页面无法打开"; }, 10000))
      << PageTitle(area);
  EXPECT_TRUE(area->IsWindowVisible());

  TestServer later;
  later.AddFile("/login.html", "<html><head><title>login</title></head><body>login</body></html>");
  ASSERT_TRUE(later.Start("127.0.0.1", port));
  EXPECT_TRUE(fw::RunLoopUntil([&] { return PageTitle(area) == "login"; }, 15000)) << PageTitle(area);
}

TEST_F(LauncherWindowTest, DeadWebProcessShowsTheConfiguredPageInEveryAreaAndReloads) {
  server.AddFile("/one.html", "<html><head><title>one</title></head></html>");
  server.AddFile("/two.html", "<html><head><title>two</title></head></html>");
  ASSERT_TRUE(OpenLauncher(Global() + "errorTitle=" + fw::Utf8ToGbk("登录页断开") + "\r\nlinkCount=2\r\n" +
                           AreaLink(1, 306, 206, server.Url("/one.html")) +
                           AreaLink(2, 100, 400, server.Url("/two.html"))));
  auto* first = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150));
  auto* second = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(151));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(fw::RunLoopUntil([&] { return PageTitle(first) == "one" && PageTitle(second) == "two"; }, 20000));

  ASSERT_GE(webprocess::KillOwnWebProcesses(), 1);
  // The areas share one web process: both show the page, both come back.
  EXPECT_TRUE(fw::RunLoopUntil([&] { return PageTitle(first) == "登录页断开" && PageTitle(second) == "登录页断开"; },
                               10000))
      << PageTitle(first) << " / " << PageTitle(second);
  EXPECT_TRUE(fw::RunLoopUntil([&] { return PageTitle(first) == "one" && PageTitle(second) == "two"; }, 15000))
      << PageTitle(first) << " / " << PageTitle(second);
}

TEST_F(LauncherWindowTest, F5ReloadsThePageAreaItIsPressedIn) {
  server.AddFile("/page.html", "<html><head><title>old</title></head><body style='background:#123'></body></html>");
  ASSERT_TRUE(OpenLauncher(Global() + "linkCount=1\r\n" + AreaLink(1, 306, 206, server.Url("/page.html"))));
  auto* area = dynamic_cast<CWebBrowser*>(layer->GetDlgItem(150));
  ASSERT_TRUE(area);
  ASSERT_TRUE(fw::RunLoopUntil([&] { return layer->IsPageShown() && PageTitle(area) == "old"; }, 20000));
  server.AddFile("/page.html", "<html><head><title>new</title></head></html>");

  testenv::FocusX(layer);
  const fw::Rect r = area->GetWindowRect();
  testenv::Click(r.left + 150, r.top + 50);
  ASSERT_TRUE(fw::RunLoopUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(webkit::ViewOf(*area))); }, 3000));
  testenv::PressKey(GDK_KEY_F5);
  EXPECT_TRUE(fw::RunLoopUntil([&] { return PageTitle(area) == "new"; }, 5000)) << PageTitle(area);
  EXPECT_TRUE(dialog->IsWindowVisible());
}

// Script that makes a link to `target` (a script expression) and follows it.
std::string FollowLink(const std::string& target, const std::string& frame = "") {
  return "var a = document.createElement('a'); a.href = " + target + ";" +
         (frame.empty() ? "" : " a.target = '" + frame + "';") + " document.body.appendChild(a); a.click();";
}

// A login page showing `frames`: once it heard `count` "tried" messages
// (from its frames or its own script), it follows `address` itself.
std::string LoginPage(const std::string& frames, int count, const std::string& address) {
  return "<html><body><script>var tried = 0; addEventListener('message', function (m) {"
         " if (m.data !== 'tried' || ++tried < " + std::to_string(count) + ") return;"
         " setTimeout(function () { " + FollowLink("'" + address + "'") + " }, 300); });</script>" + frames +
         "</body></html>";
}

std::string PageAreaAt(const std::string& url) {
  return "linkCount=1\r\n[link1]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=300\r\nheight=80\r\nurl=" + url + "\r\n";
}

TEST_F(LauncherWindowTest, FramesOfAnotherSiteCannotStartTheGame) {
  // Without any user action each frame of 127.0.0.2 tries one way to start
  // the game on its own page, then says so; only then does the login page
  // start it. A frame that got through would have named the game address.
  TestServer foreign;
  ASSERT_TRUE(foreign.Start("127.0.0.2"));
  const std::string tried = " parent.postMessage('tried', '*');";
  const std::string evil = "location.origin + '/evil.html'";
  foreign.AddFile("/evil.html", "<html><body><script>if (parent !== window)" + tried + "</script></body></html>");
  const std::pair<const char*, std::string> attempts[] = {
      {"/link.html", FollowLink("'client://loadgame|' + " + evil) + tried},
      {"/further.html", "location.href = " + evil + " + '#client://loadgame|';"},
      {"/toplink.html", FollowLink("'client://loadgame|' + " + evil, "_top") + tried},
      {"/toplocation.html", "try { top.location.href = " + evil + " + '#client://loadgame|'; } catch (e) {}" + tried},
  };
  std::string frames;
  for (const auto& [path, script] : attempts) {
    foreign.AddFile(path, "<html><body><script>" + script + "</script></body></html>");
    frames += "<iframe src='" + foreign.Url(path) + "'></iframe>";
  }
  server.AddFile("/login.html", LoginPage(frames, 4, "client://loadgame|" + server.Url("/game.html")));
  ASSERT_TRUE(OpenLauncher(Global() + PageAreaAt(server.Url("/login.html"))));
  ASSERT_TRUE(fw::RunLoopUntil([&] { return !dialog->GetGameUrl().empty(); }, 20000));
  EXPECT_EQ(dialog->GetGameUrl(), server.Url("/game.html"));
}

TEST_F(LauncherWindowTest, AGameAddressThatIsNoWebAddressKeepsTheLauncherOpen) {
  // The page names a local file first; the launcher says why it stays, and
  // the page's second try starts the game.
  server.AddFile("/login.html", LoginPage("", 1, "client://loadgame|" + server.Url("/game.html")) + "<script>" +
                                    FollowLink("'client://loadgame|file:///etc/passwd'") +
                                    " postMessage('tried', '*');</script>");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(OpenLauncher(Global() + PageAreaAt(server.Url("/login.html"))));
  const bool started = fw::RunLoopUntil([&] { return !dialog->GetGameUrl().empty(); }, 20000);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_EQ(dialog->GetGameUrl(), server.Url("/game.html"));
  EXPECT_NE(err.find("\"file:///etc/passwd\" is not an http or https address"), std::string::npos) << err;
}

// The login page's own ways to start the game, and a frame of its site's.
struct OwnStart {
  const char* name;
  std::string (*page)(TestServer& login, TestServer& sameSite);  // the first page area's page
  std::string (*game)(TestServer& login, TestServer& sameSite);  // where the game opens
};

void PrintTo(const OwnStart& start, std::ostream* out) { *out << start.name; }

class LauncherOwnStartTest : public LauncherWindowTest, public testing::WithParamInterface<OwnStart> {};

TEST_P(LauncherOwnStartTest, StartsTheGame) {
  TestServer sameSite;  // another port of 127.0.0.1
  ASSERT_TRUE(sameSite.Start());
  ASSERT_TRUE(OpenLauncher(Global() + PageAreaAt(GetParam().page(server, sameSite))));
  ASSERT_TRUE(fw::RunLoopUntil([&] { return !dialog->GetGameUrl().empty(); }, 20000));
  EXPECT_EQ(dialog->GetGameUrl(), GetParam().game(server, sameSite));
}

INSTANTIATE_TEST_SUITE_P(
    OwnNavigation, LauncherOwnStartTest,
    testing::Values(
        OwnStart{"HeaderFurtherInKeepsTheWholeAddress",
                 [](TestServer& s, TestServer&) {
                   s.AddFile("/login.html", "<html><body><script>location.href = '/game.html#client://loadgame|';"
                                            "</script></body></html>");
                   return s.Url("/login.html");
                 },
                 [](TestServer& s, TestServer&) { return s.Url("/game.html#client://loadgame|"); }},
        OwnStart{"ServerRedirectOfThePage",
                 [](TestServer& s, TestServer&) {
                   s.Redirect("/enter", s.Url("/game.html?via=redirect#client://loadgame|"));
                   s.AddFile("/login.html", "<html><body><script>location.href = '/enter';</script></body></html>");
                   return s.Url("/login.html");
                 },
                 [](TestServer& s, TestServer&) { return s.Url("/game.html?via=redirect#client://loadgame|"); }},
        OwnStart{"LinkInAFrameOfTheSameSite",
                 [](TestServer& s, TestServer& same) {
                   same.AddFile("/link.html", "<html><body><script>" +
                                                  FollowLink("'client://loadgame|' + location.origin + '/game.html'") +
                                                  "</script></body></html>");
                   s.AddFile("/login.html",
                             "<html><body><iframe src='" + same.Url("/link.html") + "'></iframe></body></html>");
                   return s.Url("/login.html");
                 },
                 [](TestServer&, TestServer& same) { return same.Url("/game.html"); }}),
    [](const testing::TestParamInfo<OwnStart>& info) { return std::string(info.param.name); });

}  // namespace
