// The demo site's game page in the client's browser: its buttons reach
// window.external.JsCallClient in the shape the client reads (code as a
// string, value next to last, three arguments), it copes without the bridge,
// and the client's ClientCallJs calls show in its log panel.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ui/webpage.h"
#include "platform/window.h"
#include "tests/browser/testserver.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/webkit/webscript.h"

using namespace fw;

namespace {

// A host object that records the calls page script makes on
// window.external.JsCallClient.
struct RecordingHost {
  std::vector<std::vector<ScriptValue>> calls;  // arguments in script order

  // Returns an empty value, which the page sees as undefined. The function points back to this
  // struct, which must outlive the page's calls.
  HostObject Object() {
    return {{"JsCallClient", [this](const std::vector<ScriptValue>& args) {
               calls.push_back(args);
               return ScriptValue{};
             }}};
  }
};

// The game window's options.
constexpr BrowserOptions kHostOptions{.contextMenu = false, .scrollBars = false, .silent = true};

// The fallback differs from "", so a value that is no string cannot pass where an empty string is
// expected.
std::string Str(const ScriptValue& v) {
  const std::string* s = AsString(v);
  return s ? *s : "(not a string)";
}

// A file that cannot be opened gives an empty string, which the suite's set-up turns into a
// failure.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DemoGamePage : public ::testing::Test {
 protected:
  // The page is read once and served from memory to all tests of the suite.
  static void SetUpTestSuite() {
    s_server = new TestServer;
    ASSERT_TRUE(s_server->Start());
    const std::string page = ReadFile(std::string(DEMO_SITE_DIR) + "/game.html");
    ASSERT_FALSE(page.empty()) << "cannot read " << DEMO_SITE_DIR << "/game.html";
    s_server->AddFile("/game.html", page);
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }

  void SetUp() override {
    m_owner = std::make_unique<Window>();
    ASSERT_TRUE(m_owner->CreateEx(0, "owner", WS_POPUP | WS_VISIBLE, Rect{40, 40, 840, 640}, nullptr));
  }
  // The browser is a child of the owner window, so it goes first.
  void TearDown() override {
    m_browser.reset();
    m_owner.reset();
  }

  // The game page in a browser as the game window holds it: its options,
  // `host` (when given) as window.external.
  CWebBrowser& Open(const BrowserOptions& options, RecordingHost* host) {
    // Replaces the browser of an earlier Open, so a reference returned by that call is no longer
    // valid.
    m_browser = std::make_unique<CWebBrowser>();
    EXPECT_TRUE(m_browser->Create(WS_CHILD | WS_VISIBLE, Rect{0, 0, 800, 600}, m_owner.get(), 170));
    m_browser->Navigate("about:blank");
    m_browser->SetOptions(options);
    // The page takes the name it shows from this query: user=demo becomes the text "demo".
    const std::string url = s_server->Url("/game.html?user=demo&server=2");
    // Set before the real page is loaded, so its scripts find the host object from the start.
    if (host) m_browser->SetHostObject(host->Object(), url);
    m_browser->Navigate(url.c_str());
    EXPECT_TRUE(RunLoopUntil(
        [&] { return m_browser->GetLocationURL() == url && !webkit_web_view_is_loading(webkit::ViewOf(*m_browser)); },
        8000));
    return *m_browser;
  }

  // Works on the browser made by Open, which must have been called first.
  ScriptValue Eval(const std::string& script) {
    std::string error;
    std::optional<ScriptValue> v = webscript::Evaluate(webkit::ViewOf(*m_browser), script, 5000, &error);
    EXPECT_TRUE(v) << script << ": " << error;
    return v.value_or(ScriptValue{});
  }

  // Asks for the computed style, so a note hidden by a style sheet counts as hidden just like one
  // hidden inline.
  bool NoteShown() { return Str(Eval("getComputedStyle(document.getElementById('note')).display")) != "none"; }

  static TestServer* s_server;
  std::unique_ptr<Window> m_owner;
  std::unique_ptr<CWebBrowser> m_browser;
};

TestServer* DemoGamePage::s_server = nullptr;

TEST_F(DemoGamePage, ButtonsCallTheClientWithCodeValueAndAnEmptyLastArgument) {
  RecordingHost ext;
  Open(kHostOptions, &ext);
  EXPECT_FALSE(NoteShown());
  EXPECT_EQ(Str(Eval("document.getElementById('user').textContent")), "demo");

  // The title button sends this field's text as its value, so the first case below expects the
  // same string.
  Eval("document.getElementById('titleText').value = '二区 晨曦'");
  struct Case {
    const char* button;
    const char* code;
    const char* value;
  };
  const Case cases[] = {
      {"setTitle", "6", "二区 晨曦"},
      {"setPay", "4", "http://127.0.0.1:8765/pay.html?from=game"},
      {"relogin", "2", ""},
      {"close", "1", ""},
  };
  for (const Case& c : cases) {
    // Emptied before each click, so a size of 1 means that this button made exactly one call.
    ext.calls.clear();
    // click() runs the page's handler before it returns, and the host call is synchronous, so the
    // call is recorded by the time Eval is done.
    Eval(std::string("document.getElementById('") + c.button + "').click()");
    ASSERT_EQ(ext.calls.size(), 1u) << c.button;
    const std::vector<ScriptValue>& args = ext.calls[0];
    ASSERT_EQ(args.size(), 3u) << c.button;
    // The code must come as the string "6", not the number 6.
    for (const ScriptValue& a : args) EXPECT_TRUE(AsString(a)) << c.button;
    EXPECT_EQ(Str(args[0]), c.code) << c.button;
    EXPECT_EQ(Str(args[1]), c.value) << c.button;
    EXPECT_EQ(Str(args[2]), "") << c.button;
  }
  EXPECT_FALSE(NoteShown());
}

TEST_F(DemoGamePage, WithoutTheBridgeButtonsShowANoteAndNothingThrows) {
  // No host object behind window.external, with the game window's options
  // and with the engine's defaults.
  for (const BrowserOptions& options : {kHostOptions, BrowserOptions{}}) {
    // Only labels failure messages: true stands for the round with kHostOptions. No host object is
    // attached in either round.
    const bool attach = !options.contextMenu;
    Open(options, nullptr);
    EXPECT_TRUE(NoteShown()) << attach;
    // Hidden again by hand, so that the check after the click proves the click itself brought it
    // back.
    Eval("document.getElementById('note').style.display = 'none'");
    EXPECT_EQ(Str(Eval("try { document.getElementById('setTitle').click(); 'ok' } catch (e) { String(e) }")), "ok")
        << attach;
    EXPECT_TRUE(NoteShown()) << attach;
  }
}

TEST_F(DemoGamePage, ClientCallsShowInTheLogNewestFirstAtMostSix) {
  Open(kHostOptions, nullptr);
  CWebPage page;
  ASSERT_TRUE(page.Attach(m_browser.get()));

  // Eight calls for a log of six entries: {2, 100, 200} and {3, 101, 201} drop out, and {3, 640,
  // 480} comes first. The 9 tests a code without a label of its own, shown as the bare number.
  const int calls[][3] = {{2, 100, 200}, {3, 101, 201}, {2, 1, 1}, {2, 2, 2}, {2, 3, 3}, {2, 4, 4}, {9, 5, 5}, {3, 640, 480}};
  for (const auto& call : calls) {
    std::vector<ScriptValue> args;
    // The numbers are passed as strings, so 640 arrives as "640".
    for (int part : call) args.emplace_back(std::to_string(part));
    ASSERT_TRUE(page.CallScriptFunction("ClientCallJs", args)) << call[0];
  }
  // Each entry starts with a time of day, which is cut off because it differs from run to run.
  const std::string items = Str(Eval(
      "Array.prototype.map.call(document.querySelectorAll('#callList li'), function (li) {"
      " return li.textContent.replace(/^\\d\\d:\\d\\d:\\d\\d\\s+/, ''); }).join('|')"));
  EXPECT_EQ(items,
            "右键松开  (640, 480)|代码 9  (5, 5)|右键按下  (4, 4)|右键按下  (3, 3)|右键按下  (2, 2)|右键按下  (1, 1)");
}

}  // namespace

int main(int argc, char** argv) {
  // The engine's caches and storage go to a folder of this run.
  char tmpl[] = "/tmp/demo-page-test-home-XXXXXX";
  std::string home = g_mkdtemp(tmpl) ? tmpl : "/tmp";
  // Set before GTK starts, because GLib looks up these folders once and keeps the answer.
  g_setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
  // Has an effect only before gtk_init opens the display.
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
