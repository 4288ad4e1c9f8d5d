// The embedded browser on real WebKitGTK pages served from 127.0.0.1, in
// framework windows on a real X display: the browser object and its host
// behaviour. Navigation, dialogs, new windows and frames are in
// browser_navigation_test.cpp.
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "tests/browser/browserfixture.h"
#include "ui/webpage.h"

using namespace browsertest;

namespace {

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
  EXPECT_FALSE(page.CallScriptFunction("anything", {}));
  EXPECT_LT(g_get_monotonic_time() - start, 2000000);
  std::weak_ptr<CWebBrowser> weak = b->GetWeakPtr();
  m_browsers.clear();
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(page.CallScriptFunction("anything", {}));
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
    // Turns are sent again while nothing moves: a loaded machine may take
    // the first ones before the page can scroll.
    ClickAt(*b, 200, 200, 5);
    const auto scrolledNow = [&] {
      const ScriptValue y = Eval(*b, "scrollY + scrollX");
      const double* d = std::get_if<double>(&y);
      return Int(y) > 0 || (d && *d > 0);
    };
    bool scrolled = false;
    for (int attempt = 0; attempt < (c.expectBars ? 5 : 1) && !scrolled; ++attempt) {
      for (int button : {5, 7}) {
        testenv::ButtonDown(button);
        testenv::ButtonUp(button);
      }
      scrolled = WaitFor(scrolledNow, c.expectBars ? 2000 : 1200);
    }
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
  b->SetHostObject({}, g_server->Url("/"));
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
  b.SetHostObject(ext.Object(), g_server->Url("/"));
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
  ext.onCall = [&] { called = page.CallScriptFunction("ClientCallJs", {std::string("9"), std::string("8")}).has_value(); };
  // The page waits for the host, so the host's call to the page cannot run
  // until the page's call has returned; it must not hang either side.
  const ScriptValue during = Eval(*b, "window.external.JsCallClient('nest'); calls.length");
  EXPECT_TRUE(called);
  EXPECT_EQ(Int(during), 0);
  ASSERT_TRUE(WaitFor([&] { return Int(Eval(*b, "calls.length")) == 1; }));
  EXPECT_EQ(Str(Eval(*b, "JSON.stringify(calls[0])")), "[\"string:9\",\"string:8\"]");
}

TEST_F(BrowserTest, PageFunctionsGetTheValuesAsGiven) {
  const std::vector<ScriptValue> one{std::string("1")};
  CWebPage page;
  EXPECT_FALSE(page.CallScriptFunction("ClientCallJs", one));
  EXPECT_EQ(page.GetLastError(), "JSCall Error:\nNULL pointer");

  CWebBrowser* b = MakeBrowser(m_owner, 170);
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/script.html")));
  EXPECT_TRUE(page.Attach(b));
  EXPECT_FALSE(page.Attach(nullptr));
  EXPECT_EQ(page.GetLastError(), "JSCall Error:\nNULL pointer");

  struct Case {
    std::vector<ScriptValue> args;
    const char* call;
  };
  const Case cases[] = {
      {{std::string("2"), std::string("100"), std::string("200")}, "[\"string:2\",\"string:100\",\"string:200\"]"},
      {{std::string("a,b"), std::string("")}, "[\"string:a,b\",\"string:\"]"},  // no splitting, nothing dropped
      {{std::string("玩家𠀀😀")}, "[\"string:玩家𠀀😀\"]"},
      {{std::int32_t(7), true}, "[\"number:7\",\"boolean:true\"]"},
      {{}, "[]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::optional<ScriptValue> result = page.CallScriptFunction("ClientCallJs", c.args);
    ASSERT_TRUE(result) << "(the kept browser still works)";
    ++n;
    EXPECT_EQ(*result, ScriptValue(std::int32_t(n)));
    EXPECT_EQ(Str(Eval(*b, "JSON.stringify(calls[calls.length - 1])")), c.call);
  }
  EXPECT_FALSE(page.CallScriptFunction("NoSuchFunction", one));
  EXPECT_FALSE(page.CallScriptFunction("clientcalljs", one));
  EXPECT_EQ(Int(Eval(*b, "calls.length")), n) << "nothing was called";
  EXPECT_EQ(page.CallScriptFunction("LetFunction", one), ScriptValue(std::string("let")));

  // The page object speaks for the page shown now.
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/second.html")));
  EXPECT_FALSE(page.CallScriptFunction("ClientCallJs", one));
  ASSERT_TRUE(LoadAndWait(*b, g_server->Url("/script.html")));
  EXPECT_TRUE(page.CallScriptFunction("ClientCallJs", one));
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
