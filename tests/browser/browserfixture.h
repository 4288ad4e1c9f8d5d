/*
 * Serves a set of small pages from two local servers and gives each test a visible owner window in
 * which it can build browsers. A test loads a page, runs the main loop until the page reaches a
 * wanted state, then reads what the page left behind: its title, a script value, a pixel count or
 * the calls stored in a RecordingHost. The servers live for the whole program, the windows and
 * browsers for one test. Misuse messages from GLib fail the running test, provided the program has
 * installed CountingWriter as its log writer.
 */
#pragma once
// The browser tests' fixture: pages on two loopback origins, framework
// windows owning browsers on a real X display, real input (XTest), and
// waits for conditions.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/webpage.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "tests/browser/testserver.h"
#include "tests/window/testenv.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/webkit/webscript.h"

namespace browsertest {

using namespace fw;


// Set by Environment::SetUp, so addresses can be asked for in test bodies but not in static
// initialisers.
inline TestServer* g_server = nullptr;  // the pages
inline TestServer* g_other = nullptr;   // a second origin, for frames

class Environment : public ::testing::Environment {
 public:
  // Both servers must be listening before AddPages, which writes their addresses into page text.
  void SetUp() override {
    g_server = new TestServer;
    g_other = new TestServer;
    ASSERT_TRUE(g_server->Start());
    ASSERT_TRUE(g_other->Start());
    AddPages();
  }
  void TearDown() override {
    delete g_server;
    delete g_other;
  }

  static void AddPages() {
    // Holds the whole origin, not just a port: the iframe's address below is this followed by
    // /frame.html.
    const std::string port2 = g_other->Url("");
    // The first right click makes the title "ctx1", the second "ctx2". The plain white page lets a
    // pixel test take any other colour for a menu.
    g_server->AddFile("/plain.html",
                      "<html><head><title>plain</title></head><body style='margin:0;background:#ffffff'>"
                      "<script>var n = 0; document.addEventListener('contextmenu', function () {"
                      " document.title = 'ctx' + (++n); });</script></body></html>");
    g_server->AddFile("/second.html", "<html><head><title>second</title></head><body>second</body></html>");
    g_server->AddFile("/blocked.html", "<html><head><title>blocked</title></head><body>blocked</body></html>");
    // The content outgrows the view both ways. The doctype selects standards mode, where
    // documentElement.clientWidth leaves out the scroll bar, so innerWidth minus it is the bar's
    // width, or 0 without one.
    g_server->AddFile("/big.html",
                      "<!DOCTYPE html><html><head><title>big</title></head><body style='margin:0'>"
                      "<div style='width:3000px;height:3000px;background:#ffffff'></div></body></html>");
    // The title is written once, at the end, so a test that sees "ret=" has the full result. Of
    // the arguments, -0 needs a double to keep its sign, and 3000000000 exceeds the int32 limit of
    // 2147483647.
    g_server->AddFile("/external.html", R"(<html><head><title>external</title><script>
function run() {
  var log = [], ext = window.external;
  log.push('ret=' + ext.JsCallClient('6', 42, 2.5, true, null, undefined, '\u00fc\u4e2d', -0, 3000000000));
  log.push('type=' + typeof ext.JsCallClient);
  log.push('unknown=' + typeof ext.Foo);
  log.push('lower=' + typeof ext.jscallclient);
  try { ext.Foo(1); log.push('called'); } catch (e) { log.push(e instanceof TypeError ? 'TypeError' : 'other'); }
  log.push('in=' + ('JsCallClient' in ext) + ('Foo' in ext));
  document.title = log.join(' ');
}
</script></head><body onload='run()'></body></html>)");
    // ClientCallJs('9', '8') stores ["string:9", "string:8"] and returns the new count.
    // LetFunction is declared with let, so it is no property of window and a lookup through window
    // would miss it.
    g_server->AddFile("/script.html", R"(<html><head><title>script</title><script>
var calls = [];
function ClientCallJs() {
  calls.push(Array.prototype.map.call(arguments, function (a) { return typeof a + ':' + a; }));
  return calls.length;
}
let LetFunction = function () { calls.push(['let']); return 'let'; };
</script></head><body></body></html>)");
    // String(-0) is "0", so Describe needs Object.is to tell the two zeros apart.
    g_server->AddFile("/echo.html", R"(<html><head><title>echo</title><script>
function Echo(v) { return v; }
function Describe(v) { return typeof v + ':' + (Object.is(v, -0) ? '-0' : String(v)); }
</script></head><body></body></html>)");
    // The call runs while the head is still being parsed, so the host object must be in place
    // before the load event.
    g_server->AddFile("/early.html",
                      "<html><head><script>document.title = 'early ' + window.external.JsCallClient('early');"
                      "</script></head><body></body></html>");
    g_server->AddFile("/csp.html", R"(<html><head><title>csp</title>
<meta http-equiv='Content-Security-Policy' content="default-src 'self' 'unsafe-inline'">
<script>
function run() { var e = window.external; document.title = 'csp ' + typeof e.Unknown + ' ' + e.JsCallClient('csp', 7); }
</script></head><body onload='run()'></body></html>)");
    // The title changes only after all three dialogs have returned; with both questions dismissed
    // it reads "after:false:null".
    g_server->AddFile("/dialogs.html", R"(<html><head><title>dialogs</title><script>
function t() { alert('x'); var c = confirm('y'); var p = prompt('z', 'd'); document.title = 'after:' + c + ':' + p; }
</script></head><body></body></html>)");
    g_server->AddFile("/game-link.html",
                      "<html><head><title>login</title></head><body>"
                      "<a id='go' href='client://loadgame|http://127.0.0.1/game.html?a=1'>start</a></body></html>");
    // Fixed positions let tests click by coordinates: (10, 110) hits the ftp link, (10, 210) the
    // https button.
    g_server->AddFile("/popups.html",
                      "<html><head><title>popups</title></head><body style='margin:0'>"
                      "<a id='web' target='_blank' href='" + g_server->Url("/second.html") +
                      "' style='position:absolute;left:0;top:0;width:200px;height:60px;background:#0f0'>web</a>"
                      "<a id='other' target='_blank' href='ftp://127.0.0.1/file'"
                      " style='position:absolute;left:0;top:100px;width:200px;height:60px;background:#f00'>ftp</a>"
                      "<button onclick=\"window.open('https://127.0.0.1:9/y')\""
                      " style='position:absolute;left:0;top:200px;width:200px;height:60px'>https</button>"
                      "<button onclick=\"window.open('client://x')\""
                      " style='position:absolute;left:0;top:300px;width:200px;height:60px'>client</button>"
                      "</body></html>");
    g_server->AddFile("/frames.html",
                      "<html><head><title>frames</title></head><body style='margin:0;background:#ffffff'>"
                      "<iframe name='inner' src='" + port2 + "/frame.html' style='border:0;width:400px;height:300px'>"
                      "</iframe></body></html>");
    // The content overflows the 400 by 300 frame, so the reported width difference and overflowY
    // show whether the frame got scroll bars.
    g_other->AddFile("/frame.html", R"(<html><head><script>
function report() {
  var e = window.external;
  e.JsCallClient('frame', innerWidth - document.documentElement.clientWidth,
                 getComputedStyle(document.documentElement).overflowY, typeof e.Nope);
}
</script></head><body style='margin:0;background:#ffffff' onload='report()'>
<div style='width:2000px;height:2000px'></div></body></html>)");
  }
};

// A host object that records what page script calls on it.
struct RecordingHost {
  std::vector<std::vector<ScriptValue>> calls;  // JsCallClient's arguments, in script order
  // Read at each call, so a test can change it between calls.
  ScriptValue result = std::string("pong");
  // Runs after the arguments are stored and before the result goes back, so it can act while the
  // page's call is still open.
  std::function<void()> onCall;

  // The function keeps a pointer to this struct, which must stay at its address while a page can
  // still call it.
  HostObject Object() {
    return {{"JsCallClient", [this](const std::vector<ScriptValue>& args) {
               calls.push_back(args);
               if (onCall) onCall();
               return result;
             }}};
  }
};

inline std::string Str(const ScriptValue& v) {
  const std::string* s = AsString(v);
  return s ? *s : "(not a string)";
}
// Anything but an int32, a double such as 2.5 included, gives INT32_MIN, which fails both "== 0"
// and "> 0" checks.
inline std::int32_t Int(const ScriptValue& v) {
  const std::int32_t* n = std::get_if<std::int32_t>(&v);
  return n ? *n : INT32_MIN;
}

// Waiting has to run the main loop, because WebKitGTK delivers page events and script results
// through it.
inline bool WaitFor(const std::function<bool()>& done, int ms = 8000) { return RunLoopUntil(done, ms); }
// For what must not happen: watches it for `ms`, and fails as soon as it does.
inline bool Happens(const std::function<bool()>& what, int ms) { return RunLoopUntil(what, ms); }

// The title is null until a page has set one, and a std::string must not be built from null.
inline std::string Title(CWebBrowser& b) {
  const char* t = webkit_web_view_get_title(webkit::ViewOf(b));
  return t ? t : "";
}

// Both conditions are needed: the address can change before the page has finished, and an idle
// view may still show the previous page. A redirect ends at another address, so it times out and
// gives false.
inline bool LoadAndWait(CWebBrowser& b, const std::string& url) {
  b.Navigate(url.c_str());
  return WaitFor([&] { return b.GetLocationURL() == url && !webkit_web_view_is_loading(webkit::ViewOf(b)); });
}

// A script that fails or takes over five seconds records a failure, and the test goes on with an
// empty value.
inline ScriptValue Eval(CWebBrowser& b, const std::string& script) {
  std::string error;
  std::optional<ScriptValue> v = webscript::Evaluate(webkit::ViewOf(b), script, 5000, &error);
  EXPECT_TRUE(v) << script << ": " << error;
  return v.value_or(ScriptValue{});
}

// Whatever the web process sent before this returns has been handled here:
// messages from one page arrive in order.
inline void RoundTrip(CWebBrowser& b) {
  std::string error;
  EXPECT_TRUE(webscript::Evaluate(webkit::ViewOf(b), "1", 5000, &error)) << error;
}

inline Point ScreenOf(CWebBrowser& b, int x, int y) {
  Rect r = b.GetWindowRect();
  return {r.left + x, r.top + y};
}

// Button events land wherever the pointer is, so it moves first. By X convention buttons 4 to 7
// are wheel turns, 5 being down.
inline void ClickAt(CWebBrowser& b, int x, int y, int button) {
  Point p = ScreenOf(b, x, y);
  testenv::MovePointer(p.x, p.y);
  testenv::ButtonDown(button);
  testenv::ButtonUp(button);
}

// Pixels of the screen area that differ from white.
inline int NonWhitePixels(int x, int y, int w, int h) {
  // The root window is captured because a menu is a window of its own. Without a picture the
  // result is -1, which is not 0 and so does not pass for an all-white area.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
  if (!shot) return -1;
  int count = 0;
  // Rows may be padded, so they are stepped by stride and not by w * n.
  int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const guchar* p = px + j * stride + i * n;
      // Near-white passes as white: (245, 240, 250) is not counted, (255, 255, 239) is.
      if (p[0] < 240 || p[1] < 240 || p[2] < 240) ++count;
    }
  g_object_unref(shot);
  return count;
}

// Warnings and criticals of GLib and GObject: misuse of signals, objects or
// main loop sources by the browser code shows up here.
inline int g_glibComplaints = 0;
inline GLogWriterOutput CountingWriter(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
    for (gsize i = 0; i < n; ++i) {
      // A negative length marks a NUL-terminated value, the only kind that can be read as a C
      // string. The prefix also takes in domains such as GLib-GObject.
      if (std::string(fields[i].key) == "GLIB_DOMAIN" && fields[i].length < 0 &&
          std::string(static_cast<const char*>(fields[i].value)).starts_with("GLib"))
        ++g_glibComplaints;
    }
  }
  return g_log_writer_default(level, fields, n, nullptr);
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_glibComplaints = 0;
    m_owner = MakeOwner(40, 40);
  }
  void TearDown() override {
    // Cleared by hand because members are destroyed in reverse order of declaration, which would
    // take the owner windows before their browsers.
    m_browsers.clear();
    m_owners.clear();
    // Drops an opener set by the test, which may refer to the test's own locals.
    SetShellOpener({});
    // Checked last, so complaints raised while browsers and windows are destroyed count too.
    EXPECT_EQ(g_glibComplaints, 0) << "GLib reported misuse (see the log)";
  }

  // The window is 700 by 500: one at x = 40 ends at 740, so another at 760 stands clear of it. The
  // fixture owns it, and the pointer survives growth of the vector.
  Window* MakeOwner(int x, int y) {
    auto w = std::make_unique<Window>();
    EXPECT_TRUE(w->CreateEx(0, "owner", WS_POPUP | WS_VISIBLE, Rect{x, y, x + 700, y + 500}, nullptr));
    m_owners.push_back(std::move(w));
    return m_owners.back().get();
  }

  // As the owners bring up a page: create, about:blank, options, host object.
  CWebBrowser* MakeBrowser(Window* owner, int id, bool hostOptions = true, bool scrollBars = false,
                           RecordingHost* host = nullptr, Rect rect = Rect{0, 0, 600, 400},
                           DWORD style = WS_CHILD | WS_VISIBLE) {
    auto b = std::make_unique<CWebBrowser>();
    EXPECT_TRUE(b->Create(style, rect, owner, id));
    b->Navigate("about:blank");
    // With hostOptions false the engine's defaults stay and scrollBars is ignored.
    if (hostOptions) b->SetOptions({.contextMenu = false, .scrollBars = scrollBars});
    if (host) b->SetHostObject(host->Object(), g_server->Url("/"));
    m_browsers.push_back(std::move(b));
    return m_browsers.back().get();
  }

  Window* m_owner = nullptr;
  std::vector<std::unique_ptr<CWebBrowser>> m_browsers;
  std::vector<std::unique_ptr<Window>> m_owners;
};

}  // namespace browsertest
