// The embedded browser on real WebKitGTK pages served from 127.0.0.1, in
// framework windows on a real X display, with real input (xdotool).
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
#include "ui/webbrowserex.h"
#include "ui/webhost.h"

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

// An external object that records what page script does with it.
class RecordingExternal : public IDispatch {
 public:
  struct Call {
    DISPID id;
    std::vector<VARIANT> args;  // as received: last argument first
  };
  std::vector<std::string> lookups;
  std::vector<Call> calls;
  VARIANT result = MakeBstr("pong");
  std::function<void()> onInvoke;
  int refs = 1;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!(riid == IID_IUnknown || riid == IID_IDispatch)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++refs); }
  ULONG Release() override { return ULONG(--refs); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const char* const* names, UINT, LCID, DISPID* ids) override {
    lookups.push_back(names[0]);
    if (std::string(names[0]) == "JsCallClient") {
      ids[0] = 100;
      return S_OK;
    }
    return E_NOTIMPL;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* res, EXCEPINFO*, UINT*) override {
    Call c{id, {}};
    for (UINT i = 0; i < params->cArgs; ++i) c.args.push_back(params->rgvarg[i]);
    calls.push_back(std::move(c));
    if (onInvoke) onInvoke();
    if (res) *res = result;
    return S_OK;
  }
};

bool WaitFor(const std::function<bool()>& done, int ms = 8000) { return RunLoopUntil(done, ms); }
void Settle(int ms) {
  gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  RunLoopUntil([&] { return g_get_monotonic_time() >= end; }, ms + 100);
}

std::string Title(CWebBrowser& b) {
  const char* t = webkit_web_view_get_title(b.GetWebView());
  return t ? t : "";
}

bool LoadAndWait(CWebBrowser& b, const std::string& url) {
  b.Navigate(url.c_str());
  return WaitFor([&] { return b.GetLocationURL() == url && !webkit_web_view_is_loading(b.GetWebView()); });
}

VARIANT Eval(CWebBrowser& b, const std::string& script) {
  VARIANT v;
  std::string error;
  EXPECT_TRUE(webhost::EvaluateScript(b.GetWebView(), script, 5000, &v, &error)) << script << ": " << error;
  return v;
}

// Real pointer input through xdotool on the test display.
void Xdo(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string prog = "xdotool";
  argv.push_back(prog.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                           &status, nullptr));
  ASSERT_EQ(status, 0);
}

Point ScreenOf(CWebBrowser& b, int x, int y) {
  Rect r = b.GetWindowRect();
  return {r.left + x, r.top + y};
}

void ClickAt(CWebBrowser& b, int x, int y, int button) {
  Point p = ScreenOf(b, x, y);
  Xdo({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)});
  Settle(100);
  Xdo({"click", std::to_string(button)});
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
    Settle(50);
    EXPECT_EQ(g_glibComplaints, 0) << "GLib reported misuse (see the log)";
  }

  Window* MakeOwner(int x, int y) {
    auto w = std::make_unique<Window>();
    EXPECT_TRUE(w->CreateEx(0, "owner", WS_POPUP | WS_VISIBLE, Rect{x, y, x + 700, y + 500}, nullptr));
    m_owners.push_back(std::move(w));
    return m_owners.back().get();
  }

  // As the owners bring up a page: create, about:blank, attach, external.
  CWebBrowserEx* MakeBrowser(Window* owner, int id, bool attach = true, BOOL scrollBars = 0,
                             IDispatch* external = nullptr, Rect rect = Rect{0, 0, 600, 400},
                             DWORD style = WS_CHILD | WS_VISIBLE) {
    auto b = std::make_unique<CWebBrowserEx>();
    EXPECT_TRUE(b->Create(nullptr, "", style, rect, owner, UINT(id)));
    b->Navigate("about:blank");
    if (attach) {
      EXPECT_TRUE(b->AttachUIController(scrollBars));
    }
    if (external) b->SetExternal(external);
    m_browsers.push_back(std::move(b));
    return m_browsers.back().get();
  }

  Window* m_owner = nullptr;
  std::vector<std::unique_ptr<CWebBrowserEx>> m_browsers;
  std::vector<std::unique_ptr<Window>> m_owners;
};

// --- the controller's COM face, without an engine -------------------------

TEST(WebUIController, InterfacesAndReferenceCounting) {
  CWebUIController c;
  void* p = nullptr;
  ASSERT_EQ(c.QueryInterface(DIID_DWebBrowserEvents2, &p), S_OK);
  EXPECT_EQ(p, static_cast<IDispatch*>(&c));
  ASSERT_EQ(c.QueryInterface(IID_IDispatch, &p), S_OK);
  EXPECT_EQ(p, static_cast<IDispatch*>(&c));
  ASSERT_EQ(c.QueryInterface(IID_IDocHostUIHandler, &p), S_OK);
  EXPECT_EQ(p, static_cast<IDocHostUIHandler*>(&c));
  // IUnknown from either face is the UI handler face.
  ASSERT_EQ(static_cast<IDispatch*>(&c)->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<IDocHostUIHandler*>(&c));
  ASSERT_EQ(static_cast<IDocHostUIHandler*>(&c)->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<IDocHostUIHandler*>(&c));
  EXPECT_EQ(c.GetRefCount(), 5);
  p = &c;
  EXPECT_EQ(c.QueryInterface(IID_IHTMLDocument2, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  for (int i = 0; i < 5; ++i) c.Release();
  // Below zero it keeps counting and frees nothing.
  EXPECT_EQ(c.Release(), ULONG(-1));
  EXPECT_EQ(c.GetRefCount(), -1);
  EXPECT_EQ(c.AddRef(), 0u);
}

TEST(WebUIController, HostInfoExternalAndEvents) {
  CWebUIController c;
  DOCHOSTUIINFO info;
  info.dwFlags = 0x10000;
  EXPECT_EQ(c.GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x10000u);
  c.Enable3DBorder(0);
  c.EnableScrollBars(0);
  EXPECT_EQ(c.GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x1000Cu);
  EXPECT_EQ(c.GetHostInfo(nullptr), S_OK);
  EXPECT_EQ(c.ShowContextMenu(CONTEXT_MENU_DEFAULT, nullptr, nullptr, nullptr), S_OK);

  IDispatch* out = reinterpret_cast<IDispatch*>(0x1234);
  EXPECT_EQ(c.GetExternal(&out), E_NOTIMPL);
  EXPECT_EQ(out, reinterpret_cast<IDispatch*>(0x1234));
  RecordingExternal ext;
  c.SetExternal(&ext);
  EXPECT_EQ(c.GetExternal(&out), S_OK);
  EXPECT_EQ(out, &ext);
  out->Release();

  for (DISPID id : {DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE, 0}) {
    EXPECT_EQ(c.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG) << id;
  }
  VARIANT one[1] = {MakeBstr("about:blank")};
  DISPPARAMS single{one, nullptr, 1, 0};
  EXPECT_EQ(c.Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, &single, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  VARIANT two[2] = {MakeBstr("about:blank"), MakeBstr("not a browser")};
  DISPPARAMS notDispatch{two, nullptr, 2, 0};
  EXPECT_EQ(c.Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, &notDispatch, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(c.Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &single, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(c.GetTypeInfoCount(nullptr), E_NOTIMPL);
}

// --- wrapper and controller on a real browser ------------------------------

TEST_F(BrowserTest, AttachNeedsACreatedBrowserAndReconnectsWithANewCookie) {
  CWebBrowserEx loose;
  EXPECT_FALSE(loose.AttachUIController(0));
  EXPECT_EQ(loose.GetUIController().GetWebBrowser(), nullptr);
  EXPECT_EQ(loose.GetUIController().GetAdviseCookie(), 0u);
  EXPECT_EQ(loose.GetDocument(), nullptr);
  DOCHOSTUIINFO info;
  loose.GetUIController().GetHostInfo(&info);
  EXPECT_EQ(info.dwFlags, 0u) << "a failed attach changes no setting";

  CWebBrowserEx* b = MakeBrowser(m_owner, 170);
  CWebUIController& c = b->GetUIController();
  ASSERT_NE(c.GetWebBrowser(), nullptr);
  DWORD first = c.GetAdviseCookie();
  EXPECT_NE(first, 0u);
  auto* browser = static_cast<IWebBrowser2*>(b->GetControlUnknown());
  EXPECT_EQ(c.SetWebBrowser(browser), S_OK);
  EXPECT_NE(c.GetAdviseCookie(), first);
  // The old connection is gone: only the new one is left to end.
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
  EXPECT_EQ(point->Unadvise(first), CONNECT_E_NOCONNECTION);

  info.dwFlags = 0;
  c.GetHostInfo(&info);
  EXPECT_EQ(info.dwFlags, DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
  CWebBrowserEx* withBars = MakeBrowser(m_owner, 171, true, 1);
  info.dwFlags = 0;
  withBars->GetUIController().GetHostInfo(&info);
  EXPECT_EQ(info.dwFlags, DOCHOSTUIFLAG_NO3DBORDER);
}

TEST_F(BrowserTest, DeletingTheBrowserDisconnectsItsController) {
  CWebBrowserEx* b = MakeBrowser(m_owner, 170);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/plain.html")));
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(b->GetControlUnknown()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
            S_OK);
  DWORD cookie = b->GetUIController().GetAdviseCookie();
  m_browsers.clear();
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  IDispatch* doc = nullptr;
  ComPtr<IWebBrowser2> browser;
  ASSERT_EQ(container->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)), S_OK);
  EXPECT_EQ(browser->get_Document(&doc), E_FAIL) << "the object outlives its window but does nothing";
}

TEST_F(BrowserTest, OwnerWindowMayGoBeforeItsBrowserObjects) {
  // The launcher's control layer deletes its page areas after its window is gone.
  Window* owner = MakeOwner(760, 40);
  CWebBrowserEx* b = MakeBrowser(owner, 150);
  b->Navigate(g_server->Url("/plain.html").c_str());
  Settle(200);
  owner->DestroyWindow();
  Settle(300);
  EXPECT_FALSE(b->IsAlive());
  // Script calls on the gone page fail at once.
  CWebPage page;
  IDispatch* doc = b->GetDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(page.AttachDocument(doc));
  doc->Release();
  std::string args = "1";
  gint64 start = g_get_monotonic_time();
  EXPECT_FALSE(page.CallScriptFunction("anything", nullptr, args.data()));
  EXPECT_LT(g_get_monotonic_time() - start, 2000000);
  m_browsers.clear();
  EXPECT_FALSE(page.CallScriptFunction("anything", nullptr, args.data()));
}

// --- host behaviour ---------------------------------------------------------

TEST_F(BrowserTest, RightClickShowsNoMenuWithTheControllerAndTheDefaultMenuWithout) {
  CWebBrowserEx* hosted = MakeBrowser(m_owner, 170, true, 0, nullptr, Rect{0, 0, 600, 450});
  ASSERT_TRUE(LoadAndWait(*hosted, g_server->Url("/plain.html")));
  Settle(300);
  Point origin = ScreenOf(*hosted, 100, 100);
  ASSERT_EQ(NonWhitePixels(origin.x, origin.y, 250, 250), 0) << "the page area starts white";
  ClickAt(*hosted, 100, 100, 3);
  ASSERT_TRUE(WaitFor([&] { return Title(*hosted) == "ctx1"; })) << "the page saw the right click";
  Settle(600);
  EXPECT_EQ(NonWhitePixels(origin.x, origin.y, 250, 250), 0) << "no menu was drawn";

  // The same click on a browser without controller opens the engine's menu.
  Window* other = MakeOwner(760, 40);
  CWebBrowserEx* plain = MakeBrowser(other, 170, false, 0, nullptr, Rect{0, 0, 600, 450});
  ASSERT_TRUE(LoadAndWait(*plain, g_server->Url("/plain.html")));
  Settle(300);
  Point o2 = ScreenOf(*plain, 100, 100);
  ClickAt(*plain, 100, 100, 3);
  ASSERT_TRUE(WaitFor([&] { return Title(*plain) == "ctx1"; }));
  EXPECT_TRUE(WaitFor([&] { return NonWhitePixels(o2.x, o2.y, 250, 250) > 100; }, 3000));
  Xdo({"key", "Escape"});
}

TEST_F(BrowserTest, NoScrollBarsWhenSwitchedOffAndBarsOtherwise) {
  struct Case {
    BOOL scrollBars;
    bool expectBars;
  };
  int x = 40;
  for (Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.scrollBars);
    Window* owner = MakeOwner(x, 560);
    x += 720;
    CWebBrowserEx* b = MakeBrowser(owner, 170, true, c.scrollBars, nullptr, Rect{0, 0, 500, 380});
    ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/big.html")));
    VARIANT barWidth = Eval(*b, "innerWidth - document.documentElement.clientWidth");
    VARIANT barHeight = Eval(*b, "innerHeight - document.documentElement.clientHeight");
    ASSERT_EQ(barWidth.vt, VT_I4);
    ASSERT_EQ(barHeight.vt, VT_I4);
    EXPECT_EQ(barWidth.lVal > 0, c.expectBars);
    EXPECT_EQ(barHeight.lVal > 0, c.expectBars);
    // The wheel over the page scrolls only a page that may be scrolled.
    ClickAt(*b, 200, 200, 5);
    Xdo({"click", "5"});
    Xdo({"click", "7"});
    bool scrolled = WaitFor(
        [&] {
          VARIANT y = Eval(*b, "scrollY + scrollX");
          return y.vt == VT_I4 ? y.lVal > 0 : y.vt == VT_R8 && y.dblVal > 0;
        },
        c.expectBars ? 4000 : 1200);
    EXPECT_EQ(scrolled, c.expectBars);
    if (!c.scrollBars) {
      // Detached, the next page has the engine's defaults again.
      b->DetachUIController();
      ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/big.html?again")));
      EXPECT_GT(Eval(*b, "innerWidth - document.documentElement.clientWidth").lVal, 0);
    }
  }
}

TEST_F(BrowserTest, PageScriptCallsTheExternalObjectSynchronouslyWithTypedArguments) {
  RecordingExternal ext;
  CWebBrowserEx* b = MakeBrowser(m_owner, 170, true, 0, &ext);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/external.html")));
  ASSERT_TRUE(WaitFor([&] { return Title(*b).starts_with("ret="); }));
  // The value came back inside the same script run, so the call was synchronous.
  EXPECT_EQ(Title(*b), "ret=pong type=function unknown=undefined lower=undefined TypeError in=truefalse");
  ASSERT_EQ(ext.calls.size(), 1u);
  EXPECT_EQ(ext.calls[0].id, 100);
  const std::vector<VARIANT>& a = ext.calls[0].args;
  ASSERT_EQ(a.size(), 9u);
  // Last argument first.
  EXPECT_EQ(a[8].vt, VT_BSTR);
  EXPECT_EQ(a[8].bstrVal, "6");
  EXPECT_EQ(a[7].vt, VT_I4);
  EXPECT_EQ(a[7].lVal, 42);
  EXPECT_EQ(a[6].vt, VT_R8);
  EXPECT_EQ(a[6].dblVal, 2.5);
  EXPECT_EQ(a[5].vt, VT_BOOL);
  EXPECT_EQ(a[5].boolVal, VARIANT_TRUE);
  EXPECT_EQ(a[4].vt, VT_NULL);
  EXPECT_EQ(a[3].vt, VT_EMPTY);
  EXPECT_EQ(a[2].vt, VT_BSTR);
  EXPECT_EQ(a[2].bstrVal, "\xC3\xBC\xE4\xB8\xAD");
  EXPECT_EQ(a[1].vt, VT_R8);
  EXPECT_TRUE(a[1].dblVal == 0 && std::signbit(a[1].dblVal));
  EXPECT_EQ(a[0].vt, VT_R8);
  EXPECT_EQ(a[0].dblVal, 3000000000.0);
  // Names are asked for as written; the unknown ones were refused.
  EXPECT_NE(std::find(ext.lookups.begin(), ext.lookups.end(), "jscallclient"), ext.lookups.end());
  EXPECT_NE(std::find(ext.lookups.begin(), ext.lookups.end(), "Foo"), ext.lookups.end());

  // The next page gets the same host object.
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/early.html")));
  EXPECT_TRUE(WaitFor([&] { return Title(*b) == "early pong"; })) << Title(*b);

  // Without an external object nothing is reachable.
  b->SetExternal(nullptr);
  VARIANT t = Eval(*b, "typeof window.external.JsCallClient");
  EXPECT_EQ(t.bstrVal, "undefined");
}

TEST_F(BrowserTest, TheFirstPageCanCallTheHostFromItsFirstScript) {
  // The owners' order of calls, without waiting for anything in between.
  RecordingExternal ext;
  CWebBrowserEx b;
  ASSERT_TRUE(b.Create(nullptr, "", WS_CHILD | WS_VISIBLE, Rect{0, 0, 400, 300}, m_owner, 170));
  b.Navigate("about:blank");
  b.AttachUIController(0);
  b.SetExternal(&ext);
  b.Navigate(g_server->Url("/early.html").c_str());
  EXPECT_TRUE(WaitFor([&] { return Title(b).starts_with("early"); }));
  EXPECT_EQ(Title(b), "early pong");
  EXPECT_EQ(ext.calls.size(), 1u);
}

TEST_F(BrowserTest, PagesThatForbidTheHostRequestStillReachTheExternalObject) {
  RecordingExternal ext;
  CWebBrowserEx* b = MakeBrowser(m_owner, 170, true, 0, &ext);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/csp.html")));
  // No synchronous answer: every name reads as a function, calls return nothing.
  ASSERT_TRUE(WaitFor([&] { return Title(*b).starts_with("csp "); }));
  EXPECT_EQ(Title(*b), "csp function undefined");
  ASSERT_TRUE(WaitFor([&] { return !ext.calls.empty(); }));
  ASSERT_EQ(ext.calls[0].args.size(), 2u);
  EXPECT_EQ(ext.calls[0].args[1].bstrVal, "csp");
  EXPECT_EQ(ext.calls[0].args[0].vt, VT_I4);
  EXPECT_EQ(ext.calls[0].args[0].lVal, 7);
  Eval(*b, "window.external.Unknown(1); 1");
  Settle(300);
  EXPECT_EQ(ext.calls.size(), 1u) << "the host drops names its object does not know";
}

TEST_F(BrowserTest, ScriptCallsFromInsideAHostCallRunAfterIt) {
  RecordingExternal ext;
  CWebBrowserEx* b = MakeBrowser(m_owner, 170, true, 0, &ext);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/script.html")));
  CWebPage page;
  IDispatch* doc = b->GetDocument();
  ASSERT_TRUE(page.AttachDocument(doc));
  doc->Release();
  bool called = false;
  ext.onInvoke = [&] {
    std::string text = "9,8";
    called = page.CallScriptFunction("ClientCallJs", nullptr, text.data());
  };
  // The page waits for the host, so the host's call to the page cannot run
  // until the page's call has returned; it must not hang either side.
  VARIANT during = Eval(*b, "window.external.JsCallClient('nest'); calls.length");
  EXPECT_TRUE(called);
  EXPECT_EQ(during.lVal, 0);
  ASSERT_TRUE(WaitFor([&] { return Eval(*b, "calls.length").lVal == 1; }));
  EXPECT_EQ(Eval(*b, "JSON.stringify(calls[0])").bstrVal, "[\"string:9\",\"string:8\"]");
}

TEST_F(BrowserTest, ClientCallJsGetsTheTextPartsAsStrings) {
  CWebPage page;
  char early[] = "1,2";
  EXPECT_FALSE(page.CallScriptFunction("ClientCallJs", nullptr, early));
  EXPECT_EQ(page.GetLastError(), "JSCall Error:\nNULL pointer");

  CWebBrowserEx* b = MakeBrowser(m_owner, 170);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/script.html")));
  IDispatch* doc = b->GetDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(page.AttachDocument(doc));
  doc->Release();
  EXPECT_FALSE(page.AttachDocument(nullptr));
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
    std::string buffer = c.text;
    VARIANT result;
    ASSERT_TRUE(page.CallScriptFunction("ClientCallJs", &result, buffer.data())) << "(the kept document still works)";
    ++n;
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, n);
    VARIANT last = Eval(*b, "JSON.stringify(calls[calls.length - 1])");
    EXPECT_EQ(last.bstrVal, c.call);
  }
  std::string args = "1";
  EXPECT_FALSE(page.CallScriptFunction("NoSuchFunction", nullptr, args.data()));
  EXPECT_FALSE(page.CallScriptFunction("clientcalljs", nullptr, args.data()));
  EXPECT_EQ(Eval(*b, "calls.length").lVal, n) << "nothing was called";
  VARIANT viaLet;
  EXPECT_TRUE(page.CallScriptFunction("LetFunction", &viaLet, args.data()));
  EXPECT_EQ(viaLet.bstrVal, "let");

  // The document speaks for the page shown now.
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/second.html")));
  EXPECT_FALSE(page.CallScriptFunction("ClientCallJs", nullptr, args.data()));
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/script.html")));
  EXPECT_TRUE(page.CallScriptFunction("ClientCallJs", nullptr, args.data()));
}

TEST_F(BrowserTest, NavigationEventsReachTheRightOwnerAndCancelStopsTheNavigation) {
  struct Seen {
    std::vector<std::string> before, complete;
    IDispatch* completeDisp = nullptr;
    std::string frame;
  };
  auto listen = [](Window* owner, int id, Seen* seen, bool cancelBlocked) {
    owner->SetEventSink(id, DISPID_BEFORENAVIGATE2, [=](ChildEvent& ev) {
      seen->before.push_back(ev.url);
      auto* p = static_cast<DISPPARAMS*>(ev.data);
      EXPECT_EQ(p->cArgs, 7u);
      EXPECT_EQ(p->rgvarg[5].bstrVal, ev.url);
      EXPECT_EQ(p->rgvarg[0].vt, VT_BOOL | VT_BYREF);
      seen->frame = p->rgvarg[3].bstrVal;
      if (cancelBlocked && ev.url.find("blocked") != std::string::npos) ev.cancel = true;
    });
    owner->SetEventSink(id, DISPID_DOCUMENTCOMPLETE, [=](ChildEvent& ev) {
      seen->complete.push_back(ev.url);
      auto* p = static_cast<DISPPARAMS*>(ev.data);
      EXPECT_EQ(p->rgvarg[1].vt, VT_DISPATCH);
      seen->completeDisp = p->rgvarg[1].pdispVal;
    });
  };
  Seen a150, a151, b150;
  Window* ownerB = MakeOwner(760, 40);
  listen(m_owner, 150, &a150, true);
  listen(ownerB, 150, &b150, false);
  // Page areas of the launcher start hidden.
  CWebBrowserEx* first = MakeBrowser(m_owner, 150, true, 0, nullptr, Rect{0, 0, 300, 200}, WS_CHILD);
  CWebBrowserEx* second = MakeBrowser(m_owner, 151, true, 0, nullptr, Rect{0, 250, 300, 450}, WS_CHILD);
  CWebBrowserEx* other = MakeBrowser(ownerB, 150, true, 0, nullptr, Rect{0, 0, 300, 200});

  ASSERT_TRUE(LoadAndWait(*second, g_server->Url("/second.html")));
  ASSERT_TRUE(LoadAndWait(*other, g_server->Url("/second.html")));
  ASSERT_TRUE(LoadAndWait(*first, g_server->Url("/plain.html")));
  ASSERT_TRUE(WaitFor([&] { return a150.complete.size() >= 2; }));
  EXPECT_EQ(a150.before, (std::vector<std::string>{"about:blank", g_server->Url("/plain.html")}));
  EXPECT_EQ(a150.complete, (std::vector<std::string>{"about:blank", g_server->Url("/plain.html")}));
  EXPECT_EQ(a150.completeDisp, first->GetControlUnknown());
  EXPECT_EQ(b150.before, (std::vector<std::string>{"about:blank", g_server->Url("/second.html")}));
  EXPECT_EQ(b150.complete.back(), g_server->Url("/second.html"));
  EXPECT_TRUE(a151.before.empty() && a151.complete.empty());

  // Cancelled by the owner: from the host and from the page.
  first->Navigate(g_server->Url("/blocked.html").c_str());
  Eval(*first, "setTimeout(function () { location.href = '/blocked.html?page'; }, 0); 1");
  ASSERT_TRUE(WaitFor([&] { return a150.before.size() >= 4; }));
  Settle(800);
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
  Settle(800);
  EXPECT_EQ(first->GetLocationURL(), g_server->Url("/game-link.html"));
  EXPECT_EQ(Title(*first), "login");
  EXPECT_EQ(a150.complete.size(), completed);
  // The form a page script uses: a link made and followed on the spot (the
  // engine refuses such an address in location.href as an invalid URL).
  Eval(*first,
       "var a = document.createElement('a'); a.href = 'client://loadgame|' + new URL('/g.html?u=1', location.href);"
       "document.body.appendChild(a); a.click(); 1");
  ASSERT_TRUE(WaitFor([&] { return a150.before.back() == "client://loadgame|" + g_server->Url("/g.html?u=1"); }));
  Settle(500);
  EXPECT_EQ(Title(*first), "login");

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
  CWebBrowserEx* silent = MakeBrowser(m_owner, 170);
  silent->SetSilent(true);
  ASSERT_TRUE(LoadAndWait(*silent, g_server->Url("/dialogs.html")));
  webhost::EvaluateScriptLater(silent->GetWebView(), "t()");
  // alert returned at once, confirm said Cancel, prompt gave nothing.
  EXPECT_TRUE(WaitFor([&] { return Title(*silent) == "after:false:null"; }, 3000)) << Title(*silent);

  // A browser that is not silent stops at the alert.
  Window* other = MakeOwner(760, 40);
  CWebBrowserEx* loud = MakeBrowser(other, 170);
  ASSERT_TRUE(LoadAndWait(*loud, g_server->Url("/dialogs.html")));
  webhost::EvaluateScriptLater(loud->GetWebView(), "t()");
  EXPECT_FALSE(WaitFor([&] { return Title(*loud).starts_with("after"); }, 1500));

  // No authentication dialog either: the refusal page shows at once.
  g_server->RequireAuth("/secret.html");
  EXPECT_TRUE(LoadAndWait(*silent, g_server->Url("/secret.html")));
  EXPECT_TRUE(WaitFor([&] { return Title(*silent) == "denied"; }, 3000)) << Title(*silent);
}

TEST_F(BrowserTest, NavigateWithHeadersAndTargetFrame) {
  CWebBrowserEx* b = MakeBrowser(m_owner, 170);
  VARIANT headers = MakeBstr("X-Client: one\r\nX-Other:two\r\n");
  VARIANT self = MakeBstr("_self");
  b->Navigate(g_server->Url("/second.html").c_str(), nullptr, &self, nullptr, &headers);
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
  VARIANT frame = MakeBstr("inner");
  b->Navigate(g_server->Url("/blocked.html").c_str(), nullptr, &frame, nullptr, nullptr);
  Settle(500);
  EXPECT_EQ(g_server->RequestCount("/blocked.html"), 0);
  EXPECT_EQ(Title(*b), "page");
}

TEST_F(BrowserTest, NewWindowsOpenOnlyWebAddressesInTheUsersBrowser) {
  std::vector<std::string> opened;
  SetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  CWebBrowserEx* b = MakeBrowser(m_owner, 170, true, 0, nullptr, Rect{0, 0, 400, 450});
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/popups.html")));
  Settle(300);
  ClickAt(*b, 50, 30, 1);   // http link, target _blank
  ClickAt(*b, 50, 130, 1);  // ftp link, target _blank
  ClickAt(*b, 50, 230, 1);  // window.open of https
  ClickAt(*b, 50, 330, 1);  // window.open of client:
  WaitFor([&] { return opened.size() >= 2; }, 3000);
  Settle(500);
  EXPECT_EQ(opened, (std::vector<std::string>{g_server->Url("/second.html"), "https://127.0.0.1:9/y"}));
  EXPECT_EQ(b->GetLocationURL(), g_server->Url("/popups.html")) << "the page itself stays";
}

TEST_F(BrowserTest, FramesGetTheSameHostBehaviour) {
  RecordingExternal ext;
  std::vector<std::string> before;
  m_owner->SetEventSink(150, DISPID_BEFORENAVIGATE2, [&](ChildEvent& ev) { before.push_back(ev.url); });
  CWebBrowserEx* b = MakeBrowser(m_owner, 150, true, 0, &ext, Rect{0, 0, 600, 450});
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/frames.html")));
  ASSERT_TRUE(WaitFor([&] { return !ext.calls.empty(); }));
  const std::vector<VARIANT>& a = ext.calls[0].args;
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[3].bstrVal, "frame");
  EXPECT_EQ(a[2].vt, VT_I4);
  EXPECT_EQ(a[2].lVal, 0) << "no scroll bar in the frame";
  EXPECT_EQ(a[1].bstrVal, "hidden");
  EXPECT_EQ(a[0].bstrVal, "undefined");
  // The frame's navigation was announced too.
  EXPECT_NE(std::find(before.begin(), before.end(), g_other->Url("/frame.html")), before.end());

  Settle(300);
  Point o = ScreenOf(*b, 50, 50);
  ASSERT_EQ(NonWhitePixels(o.x, o.y, 250, 250), 0);
  ClickAt(*b, 50, 50, 3);
  Settle(800);
  EXPECT_EQ(NonWhitePixels(o.x, o.y, 250, 250), 0) << "no menu over the frame";
}

}  // namespace

int main(int argc, char** argv) {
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
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Environment);
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
