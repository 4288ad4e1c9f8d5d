// The game window in this process on a real X display (Xvfb, compositor, no
// window manager): the demo skin's frame on a real page served over
// loopback, driven by real pointer and key input and read back from the screen.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <memory>

#include "package/launcherconfig.h"
#include "package/shortcut.h"
#include "game/gamedialog.h"
#include "platform/menu.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "tests/browser/testserver.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/webkit/webscript.h"
#include "ui/xskinbutton.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

using namespace fw;
using namespace testenv;
using testsupport::MessageBoxRecorder;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Must match the body background in kGamePage. Screenshots are compared with it to tell the page
// from the frame, so changing one colour without the other breaks the pixel checks.
constexpr COLORREF kPage = RGB(30, 60, 200);
constexpr COLORREF kTitleBar = RGB(0x2c, 0x52, 0x82);  // top of the demo title-bar slice

// Records what the client calls and which keys and menus reach the page.
constexpr const char* kGamePage =
    "<!DOCTYPE html><html><body style='margin:0;background:rgb(30,60,200);height:100vh'>"
    "<script>var calls=[],keys=[],menus=0;"
    "function ClientCallJs(){calls.push(Array.prototype.slice.call(arguments).join(' '));}"
    "addEventListener('keydown',function(e){keys.push(e.key)});"
    "addEventListener('contextmenu',function(){menus++});"
    "function call(){return window.external.JsCallClient.apply(null,arguments)}"
    "</script><iframe src='/frame.html' style='position:absolute;left:600px;top:200px;width:300px;height:200px;"
    "border:0'></iframe></body></html>";

// Sends a real Shift key event through the X server. XSync waits until the server has taken it,
// then Settle lets the main loop handle what follows. The pressed state lives in the server and
// would outlast the test, so a press needs its matching release.
void PressShift(bool down) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), down, CurrentTime);
  XSync(d, False);
  Settle(60);
}

// SetUp prepares the server alone and opens no window: a test first adds its own files or picks
// its skin edits, then calls Open or OpenAndLoad. The window is built in this process, so tests
// mix real input with direct calls on the dialog.
class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    server.AddFile("/game.html", kGamePage);
    server.AddFile("/frame.html", "<html><body style='background:rgb(200,200,40)'></body></html>");
  }
  // The native window goes before the object that owns it. The dialog may be null here, when setup
  // failed early or a test released it itself. The closing Settle lets leftover events run out
  // before the next test opens a window.
  void TearDown() override {
    if (dialog) {
      dialog->DestroyWindow();
      dialog.reset();
    }
    Settle(50);
  }

  // Opens the game window on the demo skin, `edit` changing its cg.txt
  // (UTF-8, converted to GBK), `drop` leaving an entry out.
  bool Open(const std::function<void(std::string&)>& edit = {}, const std::string& drop = "") {
    // The demo entries are copied into a new list, with one entry skipped or edited on the way,
    // and packed behind the launcher binary. The configuration is then read back from that file as
    // a real client would read it.
    auto entries = testsupport::DemoSkinEntries();
    std::vector<pack::ZipEntry> kept;
    for (auto& e : entries) {
      if (e.name == drop) continue;
      // The text in the package is GBK while the literals in the tests are UTF-8, so the edit
      // works on a converted copy. Without an edit the bytes stay untouched.
      if (e.name == "config/cg.txt" && edit) {
        std::string text = GbkToUtf8(e.data);
        edit(text);
        e.data = Utf8ToGbk(text);
      }
      kept.push_back(e);
    }
    testsupport::WritePacked(dir / "exe", ReadFile(testsupport::LauncherBinary()), kept);
    // A second Open in one test must drop the old dialog first: it was built on the old
    // configuration, which the next assignment frees.
    dialog.reset();
    config = std::make_unique<LauncherConfig>();
    // The steps depend on one another: the archive must be open before the ini is loaded, and the
    // ini loaded before it is parsed. The first failure ends Open with false, before a dialog
    // exists.
    if (!config->GetArchive().OpenFile(dir / "exe") || !config->LoadIni("config/cg.txt") || !config->Parse()) {
      return false;
    }
    dialog = std::make_unique<CGameDialog>(*config);
    dialog->SetGameUrl(server.Url("/game.html"));
    if (!dialog->Create()) return false;
    dialog->ShowWindow(SW_SHOW);  // as a modal run would
    return true;
  }
  // The browser is created some time after the frame has painted, so after a plain Open GetBrowser
  // may still be null. Tests that use Eval or the browser's rectangle go through here, which waits
  // for the first document and then lets layout and focus settle.
  bool OpenAndLoad() {
    if (!Open()) return false;
    const bool loaded = WaitFor([&] { return dialog->GetDocumentCount() >= 1; }, 8000);
    Settle(200);
    return loaded;
  }

  // Runs a script in the page and turns its result into text: strings as they are, 32-bit integers
  // in decimal, other values as an empty string. That is why tests wrap booleans in String(). A
  // failure comes back as "error: ..." and so shows up in the failed comparison. The browser must
  // exist already.
  std::string Eval(const std::string& script) {
    std::string error;
    const std::optional<ScriptValue> v = webscript::Evaluate(webkit::ViewOf(*dialog->GetBrowser()), script, 5000, &error);
    if (!v) return "error: " + error;
    if (const std::string* s = AsString(*v)) return *s;
    if (const std::int32_t* n = std::get_if<std::int32_t>(&*v)) return std::to_string(*n);
    return "";
  }
  // Looks a button up by the type number in the skin's record. The tests use 5 for close, 6 for
  // maximize, 10 for restore, 11 for settings and 12 for recharge. The result is null when the
  // skin yields no such button, so a test that removes one must check before using it.
  CxSkinButton* Button(int type) { return dialog->FindButtonByType(static_cast<cfg::GameButtonKind>(type)); }
  // Gives screen coordinates, ready for MovePointer and Click. Buttons move with the window, so
  // callers compute the centre anew after a move or resize instead of keeping an old one.
  static Point Centre(fw::Window* w) {
    const Rect r = w->GetWindowRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Two press and release pairs follow at one point with no pause added between them, so that they
  // fall within the double-click time. The wait comes at the end, for the window to change its
  // state.
  void DoubleClick(int x, int y) {
    MovePointer(x, y);
    ButtonDown();
    ButtonUp();
    ButtonDown();
    ButtonUp();
    Settle(150);
  }

  // Members are destroyed in reverse order, so the dialog, declared last, goes before the
  // recorder, the configuration, the server and the folder it was set up with. Keep that order
  // when adding members.
  TempDir dir{"game-window"};
  TestServer server;
  std::unique_ptr<LauncherConfig> config;
  // Answers message boxes with Cancel and records them, so a question cannot hold up a test. A
  // test that wants OK declares a second recorder, which answers while it is in scope.
  MessageBoxRecorder boxes{IDCANCEL};
  std::unique_ptr<CGameDialog> dialog;
};

TEST_F(GameWindowTest, StartsMaximizedOnTheWorkAreaWithTitleLogoButtonsAndPage) {
  ASSERT_TRUE(OpenAndLoad());
  const Rect work = GetWorkArea();
  EXPECT_TRUE(dialog->IsInitialized());
  EXPECT_TRUE(dialog->IsMaximized());
  EXPECT_EQ(dialog->GetWindowRect(), work);
  EXPECT_EQ(dialog->GetWindowText(), "梦幻演示 微端");
  EXPECT_TRUE(dialog->GetExStyle() & WS_EX_APPWINDOW);
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(dialog->GetWidget())));
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(dialog->GetWidget())));
  // GTK keeps ownership of this icon, so the test must not unref it.
  GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(dialog->GetWidget()));
  ASSERT_TRUE(icon) << "the logo is the window's icon";
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 22);
  // Maximized, the frame takes just the 27 pixels of the title bar: the page touches the left,
  // right and bottom edges of the work area. Restored, 3 pixel borders are added.
  EXPECT_EQ(dialog->GetBrowser()->GetWindowRect(), (Rect{work.left, work.top + 27, work.right, work.bottom}));
  // Ten button records, all with valid pictures; maximized shows restore, not maximize.
  EXPECT_EQ(dialog->GetButtons().size(), 10u);
  EXPECT_TRUE(Button(10)->IsWindowVisible());
  EXPECT_FALSE(Button(6)->IsWindowVisible());
  EXPECT_EQ(Button(5)->GetWindowRect().left, work.right - 32);
  EXPECT_EQ(Button(5)->GetToolTip().GetText(), "关闭");

  // The page may reach the screen later than the document count says, so the shot is retaken until
  // a point inside the page shows its colour. The frame checks below then read the same picture.
  const Shot shot = ScreenshotWhen(work.left, work.top, work.Width(), 200, [&](const Shot& s) {
    return Near(s.At(work.left + work.Width() / 2, work.top + 100), kPage, 3);
  });
  // Title-bar slice across the width, title text in its colour, logo, page below.
  EXPECT_TRUE(Near(shot.At(work.left + 700, work.top + 1), kTitleBar, 8)) << Hex(shot.At(work.left + 700, work.top + 1));
  EXPECT_TRUE(Near(shot.At(work.left + work.Width() / 2, work.top + 100), kPage, 3));
  // Counts nearly white pixels in a strip of 170 by 16, which is 2720 pixels. The wide tolerance
  // admits smoothed glyph edges, and the low threshold of 40 asks for some text without tying the
  // test to one font.
  int white = 0;
  for (int x = work.left + 30; x < work.left + 200; ++x)
    for (int y = work.top + 6; y < work.top + 22; ++y) white += Near(shot.At(x, y), RGB(255, 255, 255), 40);
  EXPECT_GT(white, 40) << "no title text";
  EXPECT_FALSE(Near(shot.At(work.left + 14, work.top + 12), kTitleBar, 30)) << "no logo";

  // The close button's three states come from its stacked pictures in the
  // sheet: normal, then pressed, then hover, `interval` pixels apart.
  const Rect close = Button(5)->GetWindowRect();
  const Point face{close.left + 6, close.top + 6};
  // Waits for the pixel to take the wanted colour, then compares once more, because the shot is
  // returned even if the colour never came.
  auto faceIs = [&](COLORREF want) {
    const Shot s = ScreenshotWhen(face.x, face.y, 1, 1, [&](const Shot& read) { return Near(read.At(face.x, face.y), want, 6); });
    return Near(s.At(face.x, face.y), want, 6);
  };
  EXPECT_TRUE(faceIs(RGB(0x9b, 0x1c, 0x1c))) << "normal";
  MovePointer(face.x, face.y);
  EXPECT_TRUE(faceIs(RGB(0xdc, 0x26, 0x26))) << "hover";
  ButtonDown();
  EXPECT_TRUE(faceIs(RGB(0x7f, 0x1d, 0x1d))) << "pressed";
  MovePointer(work.left + 700, work.top + 300);
  ButtonUp();  // released elsewhere: no click
  EXPECT_TRUE(faceIs(RGB(0x9b, 0x1c, 0x1c))) << "normal again";
  // A click on the close button would have asked its question in a box, so an empty record shows
  // that the release elsewhere did not count as one.
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(GameWindowTest, FullScreenKeyCoversTheMonitorAndComesBackWhileOtherKeysReachThePage) {
  ASSERT_TRUE(OpenAndLoad());
  const Rect work = GetWorkArea();
  // No window manager runs here to hand out the keyboard, so the test gives the window the X focus
  // itself. Key presses would otherwise go elsewhere.
  FocusX(dialog.get());
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(webkit::ViewOf(*dialog->GetBrowser())))) << "the game has no keyboard";
  PressKey(GDK_KEY_F11);
  ASSERT_TRUE(WaitFor([&] { return dialog->IsFullScreen(); }));
  EXPECT_EQ(dialog->GetWindowRect(), GetMonitorRect());
  EXPECT_FALSE(Button(10)->IsWindowVisible());
  EXPECT_FALSE(dialog->GetLogo().IsWindowVisible());
  EXPECT_EQ(dialog->GetBrowser()->GetWindowRect(), GetMonitorRect());
  // Maximized, the point (5, 5) lies within the 27 pixel title bar. Finding the page's colour
  // there shows that the bar is gone and that the browser covers its place.
  const Shot full = ScreenshotWhen(0, 0, 40, 40, [](const Shot& s) { return Near(s.At(5, 5), kPage, 3); });
  EXPECT_TRUE(Near(full.At(5, 5), kPage, 3)) << "title bar still painted: " << Hex(full.At(5, 5));

  PressKey(GDK_KEY_F11);
  ASSERT_TRUE(WaitFor([&] { return !dialog->IsFullScreen(); }));
  EXPECT_TRUE(dialog->IsMaximized());
  EXPECT_EQ(dialog->GetWindowRect(), work);
  EXPECT_TRUE(Button(10)->IsWindowVisible());
  EXPECT_FALSE(Button(6)->IsWindowVisible());
  EXPECT_TRUE(dialog->GetLogo().IsWindowVisible());

  // Keys without a shortcut are consumed when they are F-keys; Enter and
  // Escape go on to the page and never close the window.
  Eval("keys=[]");
  for (unsigned key : {GDK_KEY_F1, GDK_KEY_F12, GDK_KEY_Return, GDK_KEY_Escape, GDK_KEY_a}) PressKey(key);
  // "a" goes last: once the page has it, every earlier key has been handled.
  WaitFor([&] { return Eval("keys[keys.length - 1]") == "a"; });
  // Five keys were pressed and three arrive: F1 and F12 stay with the window, and the order of the
  // others is kept.
  EXPECT_EQ(Eval("keys.join(',')"), "Enter,Escape,a");
  EXPECT_FALSE(dialog->IsClosed());
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(GameWindowTest, TitleDoubleClickRestoresCentredDragMovesAndMaximizeRemembersTheRectangle) {
  ASSERT_TRUE(OpenAndLoad());
  const Rect work = GetWorkArea();
  DoubleClick(work.left + 600, work.top + 12);
  ASSERT_FALSE(dialog->IsMaximized());
  // Holds just the top left corner; right and bottom stay 0 and are not used. In a work area of
  // 1280 by 1024 at the origin, a window of 800 by 600 would start at (240, 212).
  const Rect centred{work.left + (work.Width() - 800) / 2, work.top + (work.Height() - 600) / 2, 0, 0};
  EXPECT_EQ(dialog->GetWindowRect(), (Rect{centred.left, centred.top, centred.left + 800, centred.top + 600}));
  EXPECT_TRUE(Button(6)->IsWindowVisible());
  EXPECT_FALSE(Button(10)->IsWindowVisible());
  EXPECT_EQ(Button(5)->GetWindowRect().left, centred.left + 800 - 32 - 3);  // from the inner right border
  // Restored, the page loses 3 pixels at the left, right and bottom and 27 at the top, which
  // leaves 794 by 570 of the 800 by 600 window.
  EXPECT_EQ(dialog->GetBrowser()->GetWindowRect(),
            (Rect{centred.left + 3, centred.top + 27, centred.left + 797, centred.top + 597}));

  // Drag by the title bar; with Shift held nothing moves.
  const Rect before = dialog->GetWindowRect();
  MovePointer(before.left + 300, before.top + 10);
  ButtonDown();
  // The pointer travels in four steps of (10, 8), so the drag handles several motions in a row.
  // The window must end exactly (40, 32) further on: an error adding up from step to step would
  // show.
  for (int step = 1; step <= 4; ++step) MovePointer(before.left + 300 + 10 * step, before.top + 10 + 8 * step);
  ButtonUp();
  const Rect moved = dialog->GetWindowRect();
  EXPECT_EQ(moved, (Rect{before.left + 40, before.top + 32, before.right + 40, before.bottom + 32}));

  MovePointer(moved.left + 300, moved.top + 10);
  PressShift(true);
  ButtonDown();
  // Without Shift this motion would move the window by (60, 50), so an unchanged rectangle proves
  // that the drag was refused.
  MovePointer(moved.left + 360, moved.top + 60);
  ButtonUp();
  PressShift(false);
  EXPECT_EQ(dialog->GetWindowRect(), moved);

  // Maximize remembers the moved rectangle; restore returns to it.
  Click(Centre(Button(6)).x, Centre(Button(6)).y);
  // The state changes some time after the click, so it is awaited before the rectangle is read.
  ASSERT_TRUE(WaitFor([&] { return dialog->IsMaximized(); }));
  EXPECT_EQ(dialog->GetWindowRect(), work);
  // Maximized, a title-bar drag moves nothing.
  MovePointer(work.left + 500, work.top + 10);
  ButtonDown();
  MovePointer(work.left + 560, work.top + 70);
  ButtonUp();
  EXPECT_EQ(dialog->GetWindowRect(), work);
  Click(Centre(Button(10)).x, Centre(Button(10)).y);
  ASSERT_TRUE(WaitFor([&] { return !dialog->IsMaximized(); }));
  EXPECT_EQ(dialog->GetWindowRect(), moved);

  DoubleClick(moved.left + 400, moved.top + 12);
  EXPECT_TRUE(dialog->IsMaximized());
  EXPECT_EQ(dialog->GetWindowRect(), work);
}

TEST_F(GameWindowTest, SizeDragsKeepTheMinimumByPushingTheOppositeEdge) {
  ASSERT_TRUE(OpenAndLoad());
  dialog->Restore();
  Settle(200);
  const Rect r = dialog->GetWindowRect();
  ASSERT_EQ(r.Width(), 800);
  EXPECT_EQ(dialog->GetMinTrackWidth(), 800);
  // Left border, dragged 100 to the right: too narrow, so the right edge goes out.
  MovePointer(r.left + 1, r.top + 200);
  ButtonDown();
  // The pointer ends 100 pixels right of where it pressed. The left edge follows, which would
  // leave 700 of the 800 pixels, so the right edge is pushed out by 100 and the width stays at the
  // minimum.
  MovePointer(r.left + 51, r.top + 200);
  MovePointer(r.left + 101, r.top + 200);
  ButtonUp();
  EXPECT_EQ(dialog->GetWindowRect(), (Rect{r.left + 100, r.top, r.right + 100, r.bottom}));

  // Bottom-right corner grows both ways; the buttons and the browser follow.
  const Rect s = dialog->GetWindowRect();
  // Two pixels inside both edges is within the 3 pixel border, where the corner is grabbed. Moving
  // from -2 to +48 and from -2 to +38 makes the window 50 wider and 40 higher.
  MovePointer(s.right - 2, s.bottom - 2);
  ButtonDown();
  MovePointer(s.right + 48, s.bottom + 38);
  ButtonUp();
  // The result is ignored on purpose: if the size never comes, the comparison below fails and
  // prints the actual rectangle.
  WaitFor([&] { return dialog->GetWindowRect() == Rect{s.left, s.top, s.right + 50, s.bottom + 40}; });
  const Rect grown = dialog->GetWindowRect();
  EXPECT_EQ(grown, (Rect{s.left, s.top, s.right + 50, s.bottom + 40}));
  EXPECT_EQ(Button(5)->GetWindowRect().left, grown.right - 32 - 3);
  EXPECT_EQ(dialog->GetBrowser()->GetWindowRect().bottom, grown.bottom - 3);

  // The top edge is no size zone: a press there drags the window instead.
  MovePointer(grown.left + 300, grown.top);
  ButtonDown();
  MovePointer(grown.left + 300, grown.top + 20);
  ButtonUp();
  // Height tells the two cases apart: a resize from the top would have made the window 20 pixels
  // lower, while a move keeps its size.
  EXPECT_EQ(dialog->GetWindowRect().Height(), grown.Height());
}

TEST_F(GameWindowTest, PointerShapesFollowTheBordersOfARestoredWindow) {
  ASSERT_TRUE(OpenAndLoad());
  dialog->Restore();
  Settle(200);
  const Rect r = dialog->GetWindowRect();
  // A GtkLayout draws its content in a separate bin window, and the pointer shape is read from
  // that one, not from the widget's outer window.
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(dialog->GetClient()));
  GdkDisplay* display = gdk_display_get_default();
  auto shapeAt = [&](int x, int y) -> std::string {
    MovePointer(x, y);
    GdkCursor* now = gdk_window_get_cursor(bin);
    if (!now) return "none";
    for (const char* name : {"default", "ew-resize", "ns-resize", "nwse-resize", "nesw-resize"}) {
      // GDK cannot give back the name of a cursor, so each candidate is loaded by name and the X
      // cursor ids are compared. Loading yields null where the cursor theme lacks the name, hence
      // the check. The results "none" and "other" keep a missing cursor apart from an unexpected
      // one.
      g_autoptr(GdkCursor) named = gdk_cursor_new_from_name(display, name);
      if (named && gdk_x11_cursor_get_xcursor(named) == gdk_x11_cursor_get_xcursor(now)) return name;
    }
    return "other";
  };
  EXPECT_EQ(shapeAt(r.left + 1, r.top + 200), "ew-resize");
  EXPECT_EQ(shapeAt(r.right - 1, r.top + 200), "ew-resize");
  EXPECT_EQ(shapeAt(r.left + 300, r.bottom - 1), "ns-resize");
  EXPECT_EQ(shapeAt(r.right - 2, r.bottom - 2), "nwse-resize");
  EXPECT_EQ(shapeAt(r.left + 2, r.bottom - 2), "nesw-resize");
  EXPECT_EQ(shapeAt(r.left + 2, r.top + 2), "nwse-resize");  // the top-left corner resizes
  EXPECT_EQ(shapeAt(r.left + 300, r.top + 1), "default");    // the top edge does not
}

TEST_F(GameWindowTest, RightClicksReachThePageAsScreenCoordinatesWithoutAContextMenu) {
  ASSERT_TRUE(OpenAndLoad());
  const Rect work = GetWorkArea();
  const Point onPage{work.left + 300, work.top + 400};
  const Point onFrame{work.left + 600, work.top + 10};
  const Point onButton = Centre(Button(5));
  // The inner frame covers 600 to 900 across and 200 to 400 down in the page. Adding the 27 pixel
  // title bar puts this point at its centre, where a click belongs to another document than the
  // game page.
  const Point onInnerFrame{work.left + 750, work.top + 27 + 300};
  for (Point p : {onPage, onFrame, onButton, onInnerFrame}) {
    MovePointer(p.x, p.y);
    ButtonDown(3);
    ButtonUp(3);
  }
  // Four places with a press and a release each make 8 calls. A timeout is not checked here, since
  // the comparison below then shows which calls did arrive.
  WaitFor([&] { return Eval("String(calls.length)") == "8"; });
  // A press arrives as code 2 and a release as code 3, both with the pointer's screen position.
  auto pair = [](Point p) {
    const std::string xy = std::to_string(p.x) + " " + std::to_string(p.y);
    return "2 " + xy + "|3 " + xy;
  };
  EXPECT_EQ(Eval("calls.join('|')"),
            pair(onPage) + "|" + pair(onFrame) + "|" + pair(onButton) + "|" + pair(onInnerFrame));
  EXPECT_EQ(Eval("String(menus)"), "0");  // the page never saw the click
  g_autoptr(GList) tops = gtk_window_list_toplevels();
  // A GTK menu sits in a toplevel window of its own, so a context menu would be found among the
  // toplevels as a mapped window with a menu as its child. The autoptr frees the list, not the
  // windows in it.
  int popups = 0;
  for (GList* l = tops; l; l = l->next) popups += gtk_widget_get_mapped(GTK_WIDGET(l->data)) && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(l->data)));
  EXPECT_EQ(popups, 0);

  // A page without the function: the calls fail quietly.
  Eval("ClientCallJs = undefined");
  MovePointer(onPage.x, onPage.y);
  ButtonDown(3);
  ButtonUp(3);
  Settle(200);
  EXPECT_FALSE(dialog->IsClosed());
  EXPECT_EQ(Eval("String(menus)"), "0");
}

TEST_F(GameWindowTest, PageScriptSetsTitleAndRechargeAddressAndClosesOnlyForTheStringCode) {
  ASSERT_TRUE(OpenAndLoad());
  const Rect work = GetWorkArea();
  const std::string title = "梦幻演示 微端";
  // The picture before the change serves as reference: GetTitleText alone would not show that the
  // title bar was drawn again.
  const Shot before = Screenshot(work.left + 30, work.top + 4, 300, 20);
  Eval("call('6','abc','')");
  EXPECT_EQ(dialog->GetTitleText(), title + "-abc");
  Eval("call('6','xyz','')");
  EXPECT_EQ(dialog->GetTitleText(), title + "-xyz");  // from the configured title, not a chain
  EXPECT_EQ(dialog->GetWindowText(), "梦幻演示 微端");     // the taskbar text stays
  const Shot after = ScreenshotWhen(work.left + 30, work.top + 4, 300, 20,
                                    [&](const Shot& s) { return s.rgb != before.rgb; });
  EXPECT_NE(after.rgb, before.rgb) << "title not repainted";
  Eval("call('6','" + std::string(300, 'v') + "','')");
  Eval("call('6',7,'')");
  Eval("call('6','only two')");  // with two arguments the value is the code itself
  EXPECT_EQ(dialog->GetTitleText(), title + "-6");

  std::vector<std::string> opened;
  // Catches the addresses instead of starting a real browser. The hook holds a reference to a
  // local list, so it must be removed before the test returns; an ASSERT between here and the
  // removal could leave it behind.
  SetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  Click(Centre(Button(12)).x, Centre(Button(12)).y);
  Eval("call('4','http://127.0.0.1/pay?x=1','')");
  EXPECT_EQ(Button(12)->GetLinkUrl(), "http://127.0.0.1/pay?x=1");
  Click(Centre(Button(12)).x, Centre(Button(12)).y);
  Eval("call('4','file:///etc/passwd','')");
  Click(Centre(Button(12)).x, Centre(Button(12)).y);  // refused: not a web address
  Click(Centre(Button(1)).x, Centre(Button(1)).y);
  SetShellOpener({});
  // Four clicks give three addresses: the skin's own recharge link, the one set by the page, and
  // the home link of button 1. The click after the file address adds nothing.
  EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:8765/pay.html", "http://127.0.0.1/pay?x=1",
                                              "http://127.0.0.1:8765/index.html"}));

  // The number 1 and the unknown code '9' must both leave the window open. The pause gives a
  // mistaken close time to show before the check.
  Eval("call(1,'','')");
  Eval("call('9','','')");
  Settle(100);
  EXPECT_FALSE(dialog->IsClosed());
  Eval("call('1','','')");
  EXPECT_TRUE(dialog->IsClosed());
  // Unlike the close button, the page's own request to close ends the game without asking the
  // player.
  EXPECT_TRUE(boxes.calls.empty()) << "closed with a question";
}

TEST_F(GameWindowTest, SettingsMenuListsTheEntriesAndCloseAsksFirst) {
  ASSERT_TRUE(Open([](std::string& cg) {
    // The menu count has to grow along with the added section. If the skin no longer held this
    // text, find would return npos and replace would throw, so the test cannot run on an unedited
    // skin unnoticed.
    cg.replace(cg.find("menuCount=3"), 11, "menuCount=4");
    cg += "\r\n[menu4]\r\ntitle=版本:\r\ntype=4\r\n";
  }));
  std::vector<std::string> labels;
  Point origin;
  // The hook acts while the menu is open, reading it and choosing an entry from inside. It refers
  // to locals of the test, so it is cleared right after the click.
  Menu::SetShownHook([&](Menu* m) {
    WaitFor([&] { return gtk_widget_get_mapped(m->GetHandle()); }, 2000);
    g_autoptr(GList) items = gtk_container_get_children(GTK_CONTAINER(m->GetHandle()));
    for (GList* l = items; l; l = l->next) labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(m->GetHandle())), &ox, &oy);
    origin = {ox, oy};
    // Choose "全屏(F11)".
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(m->GetHandle()), GTK_WIDGET(g_list_nth_data(items, 2)), TRUE);
  });
  const Rect settings = Button(11)->GetWindowRect();
  Click(Centre(Button(11)).x, Centre(Button(11)).y);
  Menu::SetShownHook({});
  // The fourth title is "版本:" in the skin. An entry of type 4 has the version number added to its
  // title.
  EXPECT_EQ(labels, (std::vector<std::string>{"重新登陆(F5)", "清理", "全屏(F11)", "版本:1.00"}));
  // Below the button; moved left only as far as the screen's edge needs.
  EXPECT_EQ(origin.y, settings.bottom + 1);
  EXPECT_LE(origin.x, settings.left);
  EXPECT_TRUE(WaitFor([&] { return dialog->IsFullScreen(); }));
  // Leaves full screen again, because the title bar buttons are hidden there and the close button
  // has to be clicked next.
  dialog->ToggleFullScreen();

  // The close button asks; Cancel keeps the game, OK ends it.
  Click(Centre(Button(5)).x, Centre(Button(5)).y);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "确定要退出游戏吗？");
  EXPECT_EQ(boxes.calls[0].caption, fw::BaseName(fw::ExecutablePath()));
  EXPECT_EQ(boxes.calls[0].type, 0x3101u);
  EXPECT_FALSE(dialog->IsClosed());
  // Takes over from the recorder of the fixture until the test ends, so the same click is now
  // answered with OK.
  MessageBoxRecorder yes{IDOK};
  Click(Centre(Button(5)).x, Centre(Button(5)).y);
  EXPECT_EQ(yes.calls.size(), 1u);
  EXPECT_TRUE(dialog->IsClosed());
}

TEST_F(GameWindowTest, CleanUpAsksThenRefetchesCachedFilesAndKeepsTheLogin) {
  // The script may be cached for an hour, and the page sets a lasting cookie. Cleaning must drop
  // the first and keep the second, and the server's request counts and headers show both.
  server.AddFile("/cached.js", "window.cachedRuns = 1;");
  server.SetResponseHeader("/cached.js", "Cache-Control", "max-age=3600");
  server.AddFile("/play.html", "<html><head><script src='/cached.js'></script></head><body>play</body></html>");
  server.SetResponseHeader("/play.html", "Set-Cookie", "remember=me; Max-Age=3600; Path=/");
  ASSERT_TRUE(OpenAndLoad());
  // Each call passes a new query, so the page has a new address while its script keeps the old
  // one. The count is taken before navigating, as the wait is for a document newer than that.
  auto load = [&](const std::string& query) {
    const int before = dialog->GetDocumentCount();
    dialog->GetBrowser()->Navigate(server.Url("/play.html?" + query).c_str());
    return WaitFor([&] { return dialog->GetDocumentCount() > before; }, 8000);
  };
  ASSERT_TRUE(load("1"));
  ASSERT_TRUE(load("2"));
  // Two loads and one fetch prove that the cache works here. Without this, a second fetch after
  // cleaning would say nothing.
  ASSERT_EQ(server.RequestCount("/cached.js"), 1) << "the test needs a cached file";

  dialog->OnClean();  // answered Cancel
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text,
            "将清除本机缓存的游戏网页文件，登录信息不受影响，游戏不会重新载入；之后用到的文件会重新下载。确定要清理吗？");
  EXPECT_EQ(boxes.calls[0].caption, "清理缓存");
  EXPECT_EQ(boxes.calls[0].type, 0x3101u);
  ASSERT_TRUE(load("3"));
  EXPECT_EQ(server.RequestCount("/cached.js"), 1);

  MessageBoxRecorder yes{IDOK};
  dialog->OnClean();
  ASSERT_TRUE(load("4"));
  EXPECT_EQ(server.RequestCount("/cached.js"), 2);
  // The script is fetched again with the cookie attached, so the login survived the cleaning that
  // removed the file.
  EXPECT_NE(server.LastHeader("/cached.js", "Cookie").find("remember=me"), std::string::npos);

  // As the question says: the page shown stays, nothing loads it again.
  const int documents = dialog->GetDocumentCount();
  dialog->OnClean();
  // A condition that stays false makes this a plain wait of one second with the main loop running,
  // in which an unwanted reload would show up.
  WaitFor([] { return false; }, 1000);
  EXPECT_EQ(dialog->GetDocumentCount(), documents);
  // One request for each of the four load calls; a reload by the cleaning would be a fifth.
  EXPECT_EQ(server.RequestCount("/play.html"), 4);
}

TEST_F(GameWindowTest, SettingsKeyWithoutItsButtonOpensTheMenuAtThePointer) {
  ASSERT_TRUE(Open([](std::string& cg) {
    const size_t at = cg.find("type=11\r\nimage=13");
    cg.replace(at, 18, "type=11\r\nimage=0\r\nshortCut=3");
  }));
  // With image=0 the record gives no button, but its shortcut is still registered: shortCut=3
  // answers to F3.
  EXPECT_EQ(Button(11), nullptr);
  // A negative position marks a menu that has not been shown yet, which the wait below looks for.
  Point origin{-1, -1};
  Menu::SetShownHook([&](Menu* m) {
    WaitFor([&] { return gtk_widget_get_mapped(m->GetHandle()); }, 2000);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(m->GetHandle())), &ox, &oy);
    origin = {ox, oy};
    // Closes the menu without choosing an entry, so that it does not stay open.
    gtk_menu_shell_cancel(GTK_MENU_SHELL(m->GetHandle()));
  });
  const Rect work = GetWorkArea();
  MovePointer(work.left + 500, work.top + 300);
  FocusX(dialog.get());
  PressKey(GDK_KEY_F3);
  WaitFor([&] { return origin.x >= 0; }, 3000);
  Menu::SetShownHook({});
  EXPECT_EQ(origin, (Point{work.left + 500, work.top + 300}));
}

TEST_F(GameWindowTest, MinimumSizeIsCappedByTheWorkAreaButTheFirstRestoreIsNot) {
  ASSERT_TRUE(Open([](std::string& cg) { cg.replace(cg.find("minGameWidth=800"), 16, "minGameWidth=3000"); }));
  const Rect work = GetWorkArea();
  // The smaller of the configured minimum and the work area wins: 3000 gives way to the screen's
  // width, while 600 in height fits and stays.
  EXPECT_EQ(dialog->GetMinTrackWidth(), work.Width());
  EXPECT_EQ(dialog->GetMinTrackHeight(), 600);
  dialog->Restore();
  // Centring 3000 pixels in a narrower area would give a negative offset, -860 for a width of
  // 1280. The window starts at the left edge of the work area instead, and runs out at the right.
  EXPECT_EQ(dialog->GetWindowRect().left, work.left);
  EXPECT_EQ(dialog->GetWindowRect().Width(), 3000);  // wider than the work area
}

TEST_F(GameWindowTest, BrokenSkinsStillOpen) {
  // An edge index outside the list leaves that slice empty.
  ASSERT_TRUE(Open([](std::string& cg) { cg.replace(cg.find("edgeImage3=3"), 12, "edgeImage3=99"); }));
  EXPECT_TRUE(dialog->IsInitialized());
  // The bad index costs just its own slice, which gets width 0; slice 1 keeps its 6 pixels.
  // Restoring the window afterwards lays it out and paints it with the gap.
  EXPECT_EQ(dialog->GetEdges().w[3], 0);
  EXPECT_EQ(dialog->GetEdges().w[1], 6);
  dialog->Restore();
  Settle(200);
  dialog->DestroyWindow();
  dialog.reset();

  // Without a logo the window stops after its buttons: no shortcut table,
  // not maximized, but the frame that did load is painted.
  ASSERT_TRUE(Open({}, "config/logo.png"));
  // Open still succeeds: a missing logo is reported in a box, and Create goes on to return a
  // window, though one that is not fully set up.
  EXPECT_FALSE(dialog->IsInitialized());
  EXPECT_FALSE(dialog->IsMaximized());
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "读取图片失败");
  EXPECT_TRUE(dialog->GetShortcut(11) == game::Command{});  // no command
  const Rect r = dialog->GetWindowRect();
  const Shot shot = ScreenshotWhen(r.left, r.top, 200, 40, [&](const Shot& s) {
    return Near(s.At(r.left + 100, r.top + 1), kTitleBar, 8);
  });
  EXPECT_TRUE(Near(shot.At(r.left + 100, r.top + 1), kTitleBar, 8)) << Hex(shot.At(r.left + 100, r.top + 1));
}

TEST_F(GameWindowTest, OnlyFramesOfTheGamesSiteReachTheWindow) {
  // A frame calls on load, then tells the game page it has.
  const std::string frame =
      "<html><body><script>onload=function(){var e=window.external;"
      "try{e.JsCallClient('6',location.hostname,'')}catch(x){}parent.postMessage(location.hostname,'*')}"
      "</script></body></html>";
  // A second loopback address makes a different host, so its frame is foreign to the game page
  // although it serves the same content.
  TestServer other;
  ASSERT_TRUE(other.Start("127.0.0.2"));
  other.AddFile("/caller.html", frame);
  server.AddFile("/caller.html", frame);
  ASSERT_TRUE(OpenAndLoad());
  const std::string title = "梦幻演示 微端";
  // The trailing 1 gives the script a plain number as its result, which Eval can turn into text.
  Eval("var done=[];addEventListener('message',function(m){done.push(m.data)});1");
  // The foreign frame has to come first: the title must still be the configured one after it, and
  // the second frame then changes it.
  for (const std::string& url : {other.Url("/caller.html"), server.Url("/caller.html")}) {
    SCOPED_TRACE(url);
    Eval("var f=document.createElement('iframe');f.src='" + url + "';document.body.appendChild(f);1");
    const std::string host = url.substr(7, 9);
    // The frame posts its message after its call has been made or refused, so once the host is in
    // the list the title is final and needs no further wait.
    ASSERT_TRUE(WaitFor([&] { return Eval("String(done.indexOf('" + host + "')>=0)") == "true"; }, 8000));
    EXPECT_EQ(dialog->GetTitleText(), url == server.Url("/caller.html") ? title + "-" + host : title);
  }
}

}  // namespace
