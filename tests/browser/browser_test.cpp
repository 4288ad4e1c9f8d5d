// The embedded browser on real WebKitGTK pages served from 127.0.0.1, in
// framework windows on a real X display, with real input (XTest).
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

#include "core/webpage.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "tests/browser/testserver.h"
#include "tests/window/testenv.h"
#include "ui/webbrowser.h"
#include "ui/webscript.h"

using namespace fw;

namespace {

TestServer* g_server = nullptr;  // the pages
TestServer* g_other = nullptr;   // a second origin, for frames

class Environment : public ::testing::Environment {
 public:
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
    const std::string port2 = g_other->Url("");
    g_server->AddFile("/plain.html",
                      "<html><head><title>plain</title></head><body style='margin:0;background:#ffffff'>"
                      "<script>var n = 0; document.addEventListener('contextmenu', function () {"
                      " document.title = 'ctx' + (++n); });</script></body></html>");
    g_server->AddFile("/second.html", "<html><head><title>second</title></head><body>second</body></html>");
    g_server->AddFile("/blocked.html", "<html><head><title>blocked</title></head><body>blocked</body></html>");
    g_server->AddFile("/big.html",
                      "<!DOCTYPE html><html><head><title>big</title></head><body style='margin:0'>"
                      "<div style='width:3000px;height:3000px;background:#ffffff'></div></body></html>");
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
    g_server->AddFile("/script.html", R"(<html><head><title>script</title><script>
var calls = [];
function ClientCallJs() {
  calls.push(Array.prototype.map.call(arguments, function (a) { return typeof a + ':' + a; }));
  return calls.length;
}
let LetFunction = function () { calls.push(['let']); return 'let'; };
</script></head><body></body></html>)");
    g_server->AddFile("/echo.html", R"(<html><head><title>echo</title><script>
function Echo(v) { return v; }
function Describe(v) { return typeof v + ':' + (Object.is(v, -0) ? '-0' : String(v)); }
</script></head><body></body></html>)");
    g_server->AddFile("/early.html",
                      "<html><head><script>document.title = 'early ' + window.external.JsCallClient('early');"
                      "</script></head><body></body></html>");
    g_server->AddFile("/csp.html", R"(<html><head><title>csp</title>
<meta http-equiv='Content-Security-Policy' content="default-src 'self' 'unsafe-inline'">
<script>
function run() { var e = window.external; document.title = 'csp ' + typeof e.Unknown + ' ' + e.JsCallClient('csp', 7); }
</script></head><body onload='run()'></body></html>)");
    g_server->AddFile("/dialogs.html", R"(<html><head><title>dialogs</title><script>
function t() { alert('x'); var c = confirm('y'); var p = prompt('z', 'd'); document.title = 'after:' + c + ':' + p; }
</script></head><body></body></html>)");
    g_server->AddFile("/game-link.html",
                      "<html><head><title>login</title></head><body>"
                      "<a id='go' href='client://loadgame|http://127.0.0.1/game.html?a=1'>start</a></body></html>");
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
  ScriptValue result = std::string("pong");
  std::function<void()> onCall;

  HostObject Object() {
    return {{"JsCallClient", [this](const std::vector<ScriptValue>& args) {
               calls.push_back(args);
               if (onCall) onCall();
               return result;
             }}};
  }
};

std::string Str(const ScriptValue& v) {
  const std::string* s = AsString(v);
  return s ? *s : "(not a string)";
}
std::int32_t Int(const ScriptValue& v) {
  const std::int32_t* n = std::get_if<std::int32_t>(&v);
  return n ? *n : INT32_MIN;
}

bool WaitFor(const std::function<bool()>& done, int ms = 8000) { return RunLoopUntil(done, ms); }
// For what must not happen: watches it for `ms`, and fails as soon as it does.
bool Happens(const std::function<bool()>& what, int ms) { return RunLoopUntil(what, ms); }

std::string Title(CWebBrowser& b) {
  const char* t = webkit_web_view_get_title(b.GetWebView());
  return t ? t : "";
}

bool LoadAndWait(CWebBrowser& b, const std::string& url) {
  b.Navigate(url.c_str());
  return WaitFor([&] { return b.GetLocationURL() == url && !webkit_web_view_is_loading(b.GetWebView()); });
}

ScriptValue Eval(CWebBrowser& b, const std::string& script) {
  std::string error;
  std::optional<ScriptValue> v = webscript::Evaluate(b.GetWebView(), script, 5000, &error);
  EXPECT_TRUE(v) << script << ": " << error;
  return v.value_or(ScriptValue{});
}

// Whatever the web process sent before this returns has been handled here:
// messages from one page arrive in order.
void RoundTrip(CWebBrowser& b) {
  std::string error;
  EXPECT_TRUE(webscript::Evaluate(b.GetWebView(), "1", 5000, &error)) << error;
}

Point ScreenOf(CWebBrowser& b, int x, int y) {
  Rect r = b.GetWindowRect();
  return {r.left + x, r.top + y};
}

void ClickAt(CWebBrowser& b, int x, int y, int button) {
  Point p = ScreenOf(b, x, y);
  testenv::MovePointer(p.x, p.y);
  testenv::ButtonDown(button);
  testenv::ButtonUp(button);
}

// Pixels of the screen area that differ from white.
int NonWhitePixels(int x, int y, int w, int h) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
  if (!shot) return -1;
  int count = 0;
  int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const guchar* p = px + j * stride + i * n;
      if (p[0] < 240 || p[1] < 240 || p[2] < 240) ++count;
    }
  g_object_unref(shot);
  return count;
}

// Warnings and criticals of GLib and GObject: misuse of signals, objects or
// main loop sources by the browser code shows up here.
int g_glibComplaints = 0;
GLogWriterOutput CountingWriter(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
    for (gsize i = 0; i < n; ++i) {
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
    m_browsers.clear();
    m_owners.clear();
    SetShellOpener({});
    EXPECT_EQ(g_glibComplaints, 0) << "GLib reported misuse (see the log)";
  }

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
    if (hostOptions) b->SetOptions({.contextMenu = false, .scrollBars = scrollBars});
    if (host) b->SetHostObject(host->Object());
    m_browsers.push_back(std::move(b));
    return m_browsers.back().get();
  }

  Window* m_owner = nullptr;
  std::vector<std::unique_ptr<CWebBrowser>> m_browsers;
  std::vector<std::unique_ptr<Window>> m_owners;
};

// --- the browser object ---------------------------------------------------

TEST_F(BrowserTest, AnUncreatedBrowserDoesNothingAndKeepsItsOptionsForCreate) {
  CWebBrowser loose;
  loose.Navigate("about:blank");
  EXPECT_EQ(loose.GetLocationURL(), "");
  EXPECT_FALSE(loose.CallPageFunction("anything", {}));
  loose.SetOptions({.contextMenu = false, .scrollBars = false});

  // Options set before Create hold for the first page.
  ASSERT_TRUE(loose.Create(WS_CHILD | WS_VISIBLE, Rect{0, 0, 500, 380}, m_owner, 170));
  ASSERT_TRUE(LoadAndWait(loose, g_server->Url("/big.html")));
  EXPECT_EQ(Int(Eval(loose, "innerWidth - document.documentElement.clientWidth")), 0);
}

TEST_F(BrowserTest, OwnerWindowMayGoBeforeItsBrowserObjects) {
  // The launcher's control layer deletes its page areas after its window is gone.
  Window* owner = MakeOwner(760, 40);
  CWebBrowser* b = MakeBrowser(owner, 150);
  b->Navigate(g_server->Url("/plain.html").c_str());
  ASSERT_TRUE(WaitFor([&] { return Title(*b) == "plain"; }));
  owner->DestroyWindow();
  EXPECT_TRUE(WaitFor([&] { return !b->IsAlive(); }));
  // Script calls on the gone page fail at once.
  CWebPage page;
  EXPECT_TRUE(page.Attach(b));
  gint64 start = g_get_monotonic_time();
  EXPECT_FALSE(page.CallScriptFunction("anything", "1"));
  EXPECT_LT(g_get_monotonic_time() - start, 2000000);
  std::weak_ptr<CWebBrowser> weak = b->GetWeakPtr();
  m_browsers.clear();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(page.CallScriptFunction("anything", "1"));
}

// --- host behaviour ---------------------------------------------------------

TEST_F(BrowserTest, RightClickShowsNoMenuWhenSwitchedOffAndTheDefaultMenuOtherwise) {
  CWebBrowser* hosted = MakeBrowser(m_owner, 170, true, 0, nullptr, Rect{0, 0, 600, 450});
  ASSERT_TRUE(LoadAndWait(*hosted, g_server->Url("/plain.html")));
  Point origin = ScreenOf(*hosted, 100, 100);
  ASSERT_TRUE(WaitFor([&] { return NonWhitePixels(origin.x, origin.y, 250, 250) == 0; }))
      << "the page area starts white";
  ClickAt(*hosted, 100, 100, 3);
  ASSERT_TRUE(WaitFor([&] { return Title(*hosted) == "ctx1"; })) << "the page saw the right click";
  // A menu would be asked for right after the page's event: once the page
  // answers, the request has been handled, and a menu would be up at once.
  RoundTrip(*hosted);
  EXPECT_FALSE(Happens([&] { return NonWhitePixels(origin.x, origin.y, 250, 250) != 0; }, 400))
      << "no menu was drawn";

  // The same click on a browser with the engine's defaults opens its menu.
  Window* other = MakeOwner(760, 40);
  CWebBrowser* plain = MakeBrowser(other, 170, false, 0, nullptr, Rect{0, 0, 600, 450});
  ASSERT_TRUE(LoadAndWait(*plain, g_server->Url("/plain.html")));
  Point o2 = ScreenOf(*plain, 100, 100);
  ASSERT_TRUE(WaitFor([&] { return NonWhitePixels(o2.x, o2.y, 250, 250) == 0; }));
  ClickAt(*plain, 100, 100, 3);
  ASSERT_TRUE(WaitFor([&] { return Title(*plain) == "ctx1"; }));
  EXPECT_TRUE(WaitFor([&] { return NonWhitePixels(o2.x, o2.y, 250, 250) > 100; }, 3000));
  testenv::PressKey(GDK_KEY_Escape);
}

TEST_F(BrowserTest, NoScrollBarsWhenSwitchedOffAndBarsOtherwise) {
  struct Case {
    bool scrollBars;
    bool expectBars;
  };
  int x = 40;
  for (Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.scrollBars);
    Window* owner = MakeOwner(x, 560);
    x += 720;
    CWebBrowser* b = MakeBrowser(owner, 170, true, c.scrollBars, nullptr, Rect{0, 0, 500, 380});
    ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/big.html")));
    const ScriptValue barWidth = Eval(*b, "innerWidth - document.documentElement.clientWidth");
    const ScriptValue barHeight = Eval(*b, "innerHeight - document.documentElement.clientHeight");
    ASSERT_TRUE(std::holds_alternative<std::int32_t>(barWidth));
    ASSERT_TRUE(std::holds_alternative<std::int32_t>(barHeight));
    EXPECT_EQ(Int(barWidth) > 0, c.expectBars);
    EXPECT_EQ(Int(barHeight) > 0, c.expectBars);
    // The wheel over the page scrolls only a page that may be scrolled.
    ClickAt(*b, 200, 200, 5);
    for (int button : {5, 7}) {
      testenv::ButtonDown(button);
      testenv::ButtonUp(button);
    }
    bool scrolled = WaitFor(
        [&] {
          const ScriptValue y = Eval(*b, "scrollY + scrollX");
          const double* d = std::get_if<double>(&y);
          return Int(y) > 0 || (d && *d > 0);
        },
        c.expectBars ? 4000 : 1200);
    EXPECT_EQ(scrolled, c.expectBars);
    if (!c.scrollBars) {
      // Back to the engine's defaults, the next page has scroll bars again.
      b->SetOptions({});
      ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/big.html?again")));
      EXPECT_GT(Int(Eval(*b, "innerWidth - document.documentElement.clientWidth")), 0);
    }
  }
}

TEST_F(BrowserTest, PageScriptCallsTheHostObjectSynchronouslyWithTypedArguments) {
  RecordingHost ext;
  CWebBrowser* b = MakeBrowser(m_owner, 170, true, false, &ext);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/external.html")));
  ASSERT_TRUE(WaitFor([&] { return Title(*b).starts_with("ret="); }));
  // The value came back inside the same script run, so the call was synchronous.
  EXPECT_EQ(Title(*b), "ret=pong type=function unknown=undefined lower=undefined TypeError in=truefalse");
  ASSERT_EQ(ext.calls.size(), 1u);
  const std::vector<ScriptValue>& a = ext.calls[0];
  ASSERT_EQ(a.size(), 9u);
  EXPECT_EQ(a[0], ScriptValue(std::string("6")));
  EXPECT_EQ(a[1], ScriptValue(std::int32_t(42)));
  EXPECT_EQ(a[2], ScriptValue(2.5));
  EXPECT_EQ(a[3], ScriptValue(true));
  EXPECT_EQ(a[4], ScriptValue(nullptr));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(a[5]));
  EXPECT_EQ(a[6], ScriptValue(std::string("\xC3\xBC\xE4\xB8\xAD")));
  ASSERT_TRUE(std::holds_alternative<double>(a[7]));
  EXPECT_TRUE(std::get<double>(a[7]) == 0 && std::signbit(std::get<double>(a[7])));
  EXPECT_EQ(a[8], ScriptValue(3000000000.0));

  // The next page gets the same host object.
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/early.html")));
  EXPECT_TRUE(WaitFor([&] { return Title(*b) == "early pong"; })) << Title(*b);

  // Without a host object nothing is reachable.
  b->SetHostObject({});
  EXPECT_EQ(Str(Eval(*b, "typeof window.external.JsCallClient")), "undefined");
}

TEST_F(BrowserTest, ValuesKeepTheirScriptTypesBothWays) {
  RecordingHost ext;
  CWebBrowser* b = MakeBrowser(m_owner, 170, true, false, &ext);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/echo.html")));
  struct Case {
    ScriptValue value;
    const char* seen;  // by the page
  } cases[] = {
      {ScriptValue{}, "undefined:undefined"},
      {nullptr, "object:null"},
      {false, "boolean:false"},
      {std::int32_t(-7), "number:-7"},
      {2.5, "number:2.5"},
      {-0.0, "number:-0"},
      {std::nan(""), "number:NaN"},
      {-INFINITY, "number:-Infinity"},
      {std::string("a\"b\\\n\xE4\xB8\xAD\xE2\x80\xA8"), "string:a\"b\\\n\xE4\xB8\xAD\xE2\x80\xA8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen);
    // Host to page as arguments, and back as the function's value.
    EXPECT_EQ(b->CallPageFunction("Describe", {c.value}), ScriptValue(std::string(c.seen)));
    const std::optional<ScriptValue> echoed = b->CallPageFunction("Echo", {c.value});
    ASSERT_TRUE(echoed);
    if (c.value == c.value) {  // NaN equals nothing
      EXPECT_EQ(*echoed, c.value);
    }
    EXPECT_EQ(echoed->index(), c.value.index());
    // Page to host and back as a host function's value.
    ext.result = c.value;
    EXPECT_EQ(Str(Eval(*b, "Describe(window.external.JsCallClient())")), c.seen);
  }
}

TEST_F(BrowserTest, TheFirstPageCanCallTheHostFromItsFirstScript) {
  // The owners' order of calls, without waiting for anything in between.
  RecordingHost ext;
  CWebBrowser b;
  ASSERT_TRUE(b.Create(WS_CHILD | WS_VISIBLE, Rect{0, 0, 400, 300}, m_owner, 170));
  b.Navigate("about:blank");
  b.SetOptions({.contextMenu = false, .scrollBars = false});
  b.SetHostObject(ext.Object());
  b.Navigate(g_server->Url("/early.html").c_str());
  EXPECT_TRUE(WaitFor([&] { return Title(b).starts_with("early"); }));
  EXPECT_EQ(Title(b), "early pong");
  EXPECT_EQ(ext.calls.size(), 1u);
}

TEST_F(BrowserTest, PagesThatForbidTheHostRequestStillReachTheHostObject) {
  RecordingHost ext;
  CWebBrowser* b = MakeBrowser(m_owner, 170, true, false, &ext);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/csp.html")));
  // No synchronous answer: every name reads as a function, calls return nothing.
  ASSERT_TRUE(WaitFor([&] { return Title(*b).starts_with("csp "); }));
  EXPECT_EQ(Title(*b), "csp function undefined");
  ASSERT_TRUE(WaitFor([&] { return !ext.calls.empty(); }));
  ASSERT_EQ(ext.calls[0].size(), 2u);
  EXPECT_EQ(ext.calls[0][0], ScriptValue(std::string("csp")));
  EXPECT_EQ(ext.calls[0][1], ScriptValue(std::int32_t(7)));
  Eval(*b, "window.external.Unknown(1); window.external.JsCallClient('last'); 1");
  ASSERT_TRUE(WaitFor([&] { return ext.calls.size() >= 2; }));
  EXPECT_EQ(ext.calls.size(), 2u) << "the host drops names its object does not have";
  EXPECT_EQ(ext.calls[1][0], ScriptValue(std::string("last")));
}

TEST_F(BrowserTest, ScriptCallsFromInsideAHostCallRunAfterIt) {
  RecordingHost ext;
  CWebBrowser* b = MakeBrowser(m_owner, 170, true, false, &ext);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/script.html")));
  CWebPage page;
  ASSERT_TRUE(page.Attach(b));
  bool called = false;
  ext.onCall = [&] { called = page.CallScriptFunction("ClientCallJs", "9,8").has_value(); };
  // The page waits for the host, so the host's call to the page cannot run
  // until the page's call has returned; it must not hang either side.
  const ScriptValue during = Eval(*b, "window.external.JsCallClient('nest'); calls.length");
  EXPECT_TRUE(called);
  EXPECT_EQ(Int(during), 0);
  ASSERT_TRUE(WaitFor([&] { return Int(Eval(*b, "calls.length")) == 1; }));
  EXPECT_EQ(Str(Eval(*b, "JSON.stringify(calls[0])")), "[\"string:9\",\"string:8\"]");
}

TEST_F(BrowserTest, ClientCallJsGetsTheTextPartsAsStrings) {
  CWebPage page;
  EXPECT_FALSE(page.CallScriptFunction("ClientCallJs", "1,2"));
  EXPECT_EQ(page.GetLastError(), "JSCall Error:\nNULL pointer");

  CWebBrowser* b = MakeBrowser(m_owner, 170);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/script.html")));
  EXPECT_TRUE(page.Attach(b));
  EXPECT_FALSE(page.Attach(nullptr));
  EXPECT_EQ(page.GetLastError(), "JSCall Error:\nNULL pointer");

  struct Case {
    const char* text;
    const char* call;
  };
  const Case cases[] = {
      {"2,100,200", "[\"string:2\",\"string:100\",\"string:200\"]"},
      {"3,,7,", "[\"string:3\",\"string:7\"]"},
      {",,,", "[]"},
      {"", "[]"},
      {"1,2,3,4,5,6,7,8,9,10", "[\"string:1\",\"string:2\",\"string:3\",\"string:4\",\"string:5\",\"string:6\","
                               "\"string:7\",\"string:8\"]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ScriptValue> result = page.CallScriptFunction("ClientCallJs", c.text);
    ASSERT_TRUE(result) << "(the kept browser still works)";
    ++n;
    EXPECT_EQ(*result, ScriptValue(std::int32_t(n)));
    EXPECT_EQ(Str(Eval(*b, "JSON.stringify(calls[calls.length - 1])")), c.call);
  }
  EXPECT_FALSE(page.CallScriptFunction("NoSuchFunction", "1"));
  EXPECT_FALSE(page.CallScriptFunction("clientcalljs", "1"));
  EXPECT_EQ(Int(Eval(*b, "calls.length")), n) << "nothing was called";
  EXPECT_EQ(page.CallScriptFunction("LetFunction", "1"), ScriptValue(std::string("let")));

  // The page object speaks for the page shown now.
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/second.html")));
  EXPECT_FALSE(page.CallScriptFunction("ClientCallJs", "1"));
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/script.html")));
  EXPECT_TRUE(page.CallScriptFunction("ClientCallJs", "1"));
}

TEST_F(BrowserTest, NavigationEventsReachTheRightOwnerAndCancelStopsTheNavigation) {
  struct Seen {
    std::vector<std::string> before, complete;
    Window* completeSource = nullptr;
    std::string frame;
  };
  auto listen = [](Window* owner, int id, Seen* seen, bool cancelBlocked) {
    owner->SetEventSink(id, kBeforeNavigate2, [=](ChildEvent& ev) {
      seen->before.push_back(ev.url);
      seen->frame = ev.targetFrame;
      if (cancelBlocked && ev.url.find("blocked") != std::string::npos) ev.cancel = true;
    });
    owner->SetEventSink(id, kDocumentComplete, [=](ChildEvent& ev) {
      seen->complete.push_back(ev.url);
      seen->completeSource = ev.source;
    });
  };
  Seen a150, a151, b150;
  Window* ownerB = MakeOwner(760, 40);
  listen(m_owner, 150, &a150, true);
  listen(ownerB, 150, &b150, false);
  // Page areas of the launcher start hidden.
  CWebBrowser* first = MakeBrowser(m_owner, 150, true, false, nullptr, Rect{0, 0, 300, 200}, WS_CHILD);
  CWebBrowser* second = MakeBrowser(m_owner, 151, true, false, nullptr, Rect{0, 250, 300, 450}, WS_CHILD);
  CWebBrowser* other = MakeBrowser(ownerB, 150, true, false, nullptr, Rect{0, 0, 300, 200});

  ASSERT_TRUE(LoadAndWait(*second, g_server->Url("/second.html")));
  ASSERT_TRUE(LoadAndWait(*other, g_server->Url("/second.html")));
  ASSERT_TRUE(LoadAndWait(*first, g_server->Url("/plain.html")));
  ASSERT_TRUE(WaitFor([&] { return a150.complete.size() >= 2; }));
  EXPECT_EQ(a150.before, (std::vector<std::string>{"about:blank", g_server->Url("/plain.html")}));
  EXPECT_EQ(a150.complete, (std::vector<std::string>{"about:blank", g_server->Url("/plain.html")}));
  EXPECT_EQ(a150.completeSource, first);
  EXPECT_EQ(b150.before, (std::vector<std::string>{"about:blank", g_server->Url("/second.html")}));
  EXPECT_EQ(b150.complete.back(), g_server->Url("/second.html"));
  EXPECT_TRUE(a151.before.empty() && a151.complete.empty());

  // Cancelled by the owner: from the host and from the page.
  first->Navigate(g_server->Url("/blocked.html").c_str());
  Eval(*first, "setTimeout(function () { location.href = '/blocked.html?page'; }, 0); 1");
  ASSERT_TRUE(WaitFor([&] { return a150.before.size() >= 4; }));
  RoundTrip(*first);
  EXPECT_FALSE(Happens([&] { return g_server->RequestCount("/blocked.html") != 0; }, 500));
  EXPECT_EQ(a150.before[2], g_server->Url("/blocked.html"));
  EXPECT_EQ(a150.before[3], g_server->Url("/blocked.html?page"));
  EXPECT_EQ(g_server->RequestCount("/blocked.html"), 0);
  EXPECT_EQ(first->GetLocationURL(), g_server->Url("/plain.html"));
  EXPECT_EQ(a150.complete.size(), 2u);

  // The game start address: announced, not loadable, no error page.
  ASSERT_TRUE(LoadAndWait(*first, g_server->Url("/game-link.html")));
  size_t completed = a150.complete.size();
  Eval(*first, "document.getElementById('go').click(); 1");
  ASSERT_TRUE(WaitFor([&] { return a150.before.back().starts_with("client:"); }));
  EXPECT_EQ(a150.before.back(), "client://loadgame|http://127.0.0.1/game.html?a=1");
  EXPECT_FALSE(Happens([&] { return first->GetLocationURL() != g_server->Url("/game-link.html"); }, 500));
  EXPECT_EQ(Title(*first), "login");
  EXPECT_EQ(a150.complete.size(), completed);
  // The form a page script uses: a link made and followed on the spot (the
  // engine refuses such an address in location.href as an invalid URL).
  Eval(*first,
       "var a = document.createElement('a'); a.href = 'client://loadgame|' + new URL('/g.html?u=1', location.href);"
       "document.body.appendChild(a); a.click(); 1");
  ASSERT_TRUE(WaitFor([&] { return a150.before.back() == "client://loadgame|" + g_server->Url("/g.html?u=1"); }));
  EXPECT_FALSE(Happens([&] { return Title(*first) != "login"; }, 500));

  // A page that cannot be fetched shows the engine's error page, which
  // completes like a page.
  std::string gone;
  {
    TestServer closed;
    ASSERT_TRUE(closed.Start());
    gone = closed.Url("/gone.html");
  }
  first->Navigate(gone.c_str());
  EXPECT_TRUE(WaitFor([&] { return a150.complete.back() == gone; })) << a150.complete.back();
}

TEST_F(BrowserTest, SilentBrowserShowsNoScriptDialogs) {
  CWebBrowser* silent = MakeBrowser(m_owner, 170);
  silent->SetOptions({.contextMenu = false, .scrollBars = false, .silent = true});
  ASSERT_TRUE(LoadAndWait(*silent, g_server->Url("/dialogs.html")));
  webscript::EvaluateLater(silent->GetWebView(), "t()");
  // alert returned at once, confirm said Cancel, prompt gave nothing.
  EXPECT_TRUE(WaitFor([&] { return Title(*silent) == "after:false:null"; }, 3000)) << Title(*silent);

  // No authentication dialog either: the refusal page shows at once.
  g_server->RequireAuth("/secret.html");
  EXPECT_TRUE(LoadAndWait(*silent, g_server->Url("/secret.html")));
  EXPECT_TRUE(WaitFor([&] { return Title(*silent) == "denied"; }, 3000)) << Title(*silent);

  // A browser that is not silent stops at the alert. Last: all browsers
  // share one web process, which waits with the alert.
  Window* other = MakeOwner(760, 40);
  CWebBrowser* loud = MakeBrowser(other, 170);
  ASSERT_TRUE(LoadAndWait(*loud, g_server->Url("/dialogs.html")));
  webscript::EvaluateLater(loud->GetWebView(), "t()");
  EXPECT_FALSE(WaitFor([&] { return Title(*loud).starts_with("after"); }, 1500));
}

TEST_F(BrowserTest, NavigateWithHeadersAndTargetFrame) {
  CWebBrowser* b = MakeBrowser(m_owner, 170);
  b->Navigate(g_server->Url("/second.html").c_str(), "_self", "X-Client: one\r\nX-Other:two\r\n");
  ASSERT_TRUE(WaitFor([&] { return Title(*b) == "second"; }));
  EXPECT_EQ(g_server->LastHeader("/second.html", "X-Client"), "one");
  EXPECT_EQ(g_server->LastHeader("/second.html", "X-Other"), "two");
  // Addresses are program text (GBK); the server sees them as UTF-8.
  g_server->AddFile("/\xE9\xA1\xB5.html", "<html><head><title>page</title></head></html>");
  int requests = g_server->RequestCount("/\xE9\xA1\xB5.html");
  b->Navigate(g_server->Url("/\xD2\xB3.html").c_str());
  EXPECT_TRUE(WaitFor([&] { return Title(*b) == "page"; }));
  EXPECT_EQ(g_server->RequestCount("/\xE9\xA1\xB5.html"), requests + 1);
  // A named frame cannot be targeted from the host: nothing is loaded.
  b->Navigate(g_server->Url("/blocked.html").c_str(), "inner", "");
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/second.html?after")));
  EXPECT_EQ(g_server->RequestCount("/blocked.html"), 0);
}

TEST_F(BrowserTest, NewWindowsOpenOnlyWebAddressesInTheUsersBrowser) {
  std::vector<std::string> opened;
  SetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  CWebBrowser* b = MakeBrowser(m_owner, 170, true, false, nullptr, Rect{0, 0, 400, 450});
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/popups.html")));
  ClickAt(*b, 50, 30, 1);   // http link, target _blank
  ClickAt(*b, 50, 130, 1);  // ftp link, target _blank
  ClickAt(*b, 50, 230, 1);  // window.open of https
  ClickAt(*b, 50, 330, 1);  // window.open of client:
  // The last click's outcome, refused or not, is known once the page has
  // answered after it.
  ASSERT_TRUE(WaitFor([&] { return opened.size() >= 2; }, 3000));
  RoundTrip(*b);
  EXPECT_EQ(opened, (std::vector<std::string>{g_server->Url("/second.html"), "https://127.0.0.1:9/y"}));
  EXPECT_EQ(b->GetLocationURL(), g_server->Url("/popups.html")) << "the page itself stays";
}

TEST_F(BrowserTest, FramesGetTheSameHostBehaviour) {
  RecordingHost ext;
  std::vector<std::string> before;
  m_owner->SetEventSink(150, kBeforeNavigate2, [&](ChildEvent& ev) { before.push_back(ev.url); });
  CWebBrowser* b = MakeBrowser(m_owner, 150, true, false, &ext, Rect{0, 0, 600, 450});
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/frames.html")));
  ASSERT_TRUE(WaitFor([&] { return !ext.calls.empty(); }));
  const std::vector<ScriptValue>& a = ext.calls[0];
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(Str(a[0]), "frame");
  EXPECT_EQ(a[1], ScriptValue(std::int32_t(0))) << "no scroll bar in the frame";
  EXPECT_EQ(Str(a[2]), "hidden");
  EXPECT_EQ(Str(a[3]), "undefined");
  // The frame's navigation was announced too.
  EXPECT_NE(std::find(before.begin(), before.end(), g_other->Url("/frame.html")), before.end());

  Point o = ScreenOf(*b, 50, 50);
  ASSERT_TRUE(WaitFor([&] { return NonWhitePixels(o.x, o.y, 250, 250) == 0; }));
  ClickAt(*b, 50, 50, 3);
  RoundTrip(*b);
  EXPECT_FALSE(Happens([&] { return NonWhitePixels(o.x, o.y, 250, 250) != 0; }, 400)) << "no menu over the frame";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // discovery needs no display
  // The engine's caches and storage go to a folder of this run.
  char tmpl[] = "/tmp/browser-test-home-XXXXXX";
  std::string home = g_mkdtemp(tmpl) ? tmpl : "/tmp";
  g_setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
  g_log_set_writer_func(CountingWriter, nullptr, nullptr);
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  // Classic scroll bars, which take room in the page, so tests can measure them.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  ::testing::AddGlobalTestEnvironment(new Environment);
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
