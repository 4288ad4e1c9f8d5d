// window.external's limits and scope on real WebKitGTK pages from loopback
// servers: the game's site on two ports of 127.0.0.1, another site on
// 127.0.0.2. Pages probe the bridge through the host script and with
// requests of their own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "tests/browser/testserver.h"
#include "ui/webbrowser.h"
#include "ui/webhost.h"
#include "ui/webscript.h"

using namespace fw;

namespace {

TestServer* g_game = nullptr;      // the game's site
TestServer* g_sameSite = nullptr;  // the same site, another port
TestServer* g_foreign = nullptr;   // another site

// Probes every page has: Try runs a function and says what came back or
// what it threw; Raw sends a request of the page's own to the bridge.
const char kProbes[] = R"(<script>
function Try(f) {
  try { var v = f(); return typeof v + ':' + String(v); } catch (e) { return 'threw:' + e.message; }
}
function Raw(path, body) {
  var x = new XMLHttpRequest();
  x.open('POST', 'client-host://host/' + path, false);
  try { x.send(body); } catch (e) { return 'blocked'; }
  return x.status + ':' + x.responseText;
}
</script>)";

// A frame reports to the top document what it got from the host.
const char kFrame[] = R"(<html><head>@PROBES@<script>
onload = function () {
  var e = window.external, me = location.origin;
  var r = {type: typeof e.JsCallClient};
  r.call = Try(function () { return e.JsCallClient ? e.JsCallClient('frame', me) : 'no host'; });
  r.raw = Raw('call', JSON.stringify({name: 'JsCallClient', args: [['s', 'raw'], ['s', me]]}));
  // Straight to the fallback route, without the top document's token.
  try { webkit.messageHandlers.clientExternal.postMessage('{"name":"JsCallClient","args":[["s","message"]]}'); }
  catch (x) {}
  parent.postMessage({origin: me, result: r}, '*');
};
</script></head><body></body></html>)";

std::string WithProbes(std::string page) {
  page.replace(page.find("@PROBES@"), 8, kProbes);
  return page;
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_game = new TestServer;
    g_sameSite = new TestServer;
    g_foreign = new TestServer;
    ASSERT_TRUE(g_game->Start());
    ASSERT_TRUE(g_sameSite->Start());
    ASSERT_TRUE(g_foreign->Start("127.0.0.2"));
    const std::string top = std::string("<html><head><title>top</title>") + kProbes +
                            "<script>function Echo(v) { return v; }</script></head><body></body></html>";
    for (TestServer* s : {g_game, g_sameSite, g_foreign}) {
      s->AddFile("/top.html", top);
      s->AddFile("/frame.html", WithProbes(kFrame));
    }
    std::string frames =
        "<html><head><title>frames</title>" + std::string(kProbes) + "<script>var reports = {};"
        "addEventListener('message', function (m) { reports[m.data.origin] = m.data.result; });</script>"
        "</head><body>";
    for (TestServer* s : {g_game, g_sameSite, g_foreign})
      frames += "<iframe src='" + s->Url("/frame.html") + "'></iframe>";
    g_game->AddFile("/frames.html", frames + "</body></html>");
  }
  void TearDown() override {
    delete g_game;
    delete g_sameSite;
    delete g_foreign;
  }
};

struct RecordingHost {
  std::vector<std::vector<ScriptValue>> calls;
  ScriptValue result;
  HostObject Object() {
    return {{"JsCallClient", [this](const std::vector<ScriptValue>& args) {
               calls.push_back(args);
               return result;
             }}};
  }
};

std::string Str(const ScriptValue& v) {
  const std::string* s = AsString(v);
  return s ? *s : "(not a string)";
}

// Kilobytes of this (the UI) process's resident memory, now and at most.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

class HostCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_owner.CreateEx(0, "owner", WS_POPUP | WS_VISIBLE, Rect{40, 40, 740, 540}, nullptr));
  }

  CWebBrowser& Browser(RecordingHost* host) {
    m_browser = std::make_unique<CWebBrowser>();
    EXPECT_TRUE(m_browser->Create(WS_CHILD | WS_VISIBLE, Rect{0, 0, 600, 400}, &m_owner, 170));
    m_browser->Navigate("about:blank");
    if (host) m_browser->SetHostObject(host->Object());
    return *m_browser;
  }

  static bool Load(CWebBrowser& b, const std::string& url) {
    b.Navigate(url.c_str());
    return RunLoopUntil([&] { return b.GetLocationURL() == url && !webkit_web_view_is_loading(b.GetWebView()); },
                        8000);
  }

  static ScriptValue Eval(CWebBrowser& b, const std::string& script) {
    std::string error;
    std::optional<ScriptValue> v = webscript::Evaluate(b.GetWebView(), script, 8000, &error);
    EXPECT_TRUE(v) << script.substr(0, 200) << ": " << error;
    return v.value_or(ScriptValue{});
  }

  Window m_owner;
  std::unique_ptr<CWebBrowser> m_browser;
};

TEST_F(HostCallTest, OversizedCallsAreRefusedWithAReasonAndTheHostStaysUsable) {
  RecordingHost host;
  CWebBrowser& b = Browser(&host);
  ASSERT_TRUE(Load(b, g_game->Url("/top.html")));
  const std::string ok = "Try(function () { return window.external.JsCallClient('6', 'ok'); })";
  ASSERT_EQ(Str(Eval(b, ok)), "undefined:undefined");
  ASSERT_EQ(host.calls.size(), 1u);

  const long rssBefore = StatusKb("VmRSS:");
  struct Case {
    const char* probe;
    const char* answer;  // what the page sees
  } cases[] = {
      {"Try(function () { return window.external.JsCallClient('6', 'x'.repeat(10 * 1024 * 1024)); })",
       "threw:host call refused: larger than 65536 bytes"},
      {"Try(function () { return window.external.JsCallClient.apply(null, new Array(100000).fill(1)); })",
       "threw:host call refused: larger than 65536 bytes"},
      {"Try(function () { return window.external.JsCallClient.apply(null, new Array(33).fill(1)); })",
       "threw:host call refused: more than 32 arguments"},
      {"Try(function () { return window.external.JsCallClient('6', '\\u4e2d'.repeat(256)); })",
       "threw:host call refused: argument 2 is longer than 255 characters"},
      {"Try(function () { return window.external['n'.repeat(256)]; })", "undefined:undefined"},
      {"Raw('call', 'x'.repeat(10 * 1024 * 1024))", "400:{\"error\":\"host call refused: larger than 65536 bytes\"}"},
      {"Raw('call', '{\"name\":\"JsCallClient\",\"args\":[' + new Array(100000).fill('[\"u\"]').join() + ']}')",
       "400:{\"error\":\"host call refused: larger than 65536 bytes\"}"},
      {"Raw('call', new Uint8Array([123, 34, 110, 97, 109, 101, 34, 58, 34, 0xff, 34, 125]))",
       "400:{\"error\":\"host call refused: the name is not UTF-8\"}"},
      {"Raw('call', '{\"name\":\"JsCallClient\",\"args\":[[\"i\",2.5]]}')",
       "400:{\"error\":\"malformed host call: argument 1 is not a 32-bit integer\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    const gint64 start = g_get_monotonic_time();
    EXPECT_EQ(Str(Eval(b, c.probe)), c.answer);
    std::printf("[ figure ] %.60s...: answered in %lld ms\n", c.probe,
                static_cast<long long>((g_get_monotonic_time() - start) / 1000));
  }
  std::printf("[ figure ] UI process resident: %ld kB before the probes, %ld kB after, %ld kB at most\n", rssBefore,
              StatusKb("VmRSS:"), StatusKb("VmHWM:"));
  EXPECT_EQ(host.calls.size(), 1u) << "no refused call reached the host function";
  EXPECT_EQ(Str(Eval(b, ok)), "undefined:undefined") << "the bridge still answers";
  EXPECT_EQ(host.calls.size(), 2u);
}

TEST_F(HostCallTest, StringsCrossWholeBothWays) {
  RecordingHost host;
  host.result = std::string("r\0s\xE4\xB8\xAD", 6);
  CWebBrowser& b = Browser(&host);
  ASSERT_TRUE(Load(b, g_game->Url("/top.html")));
  // Page to host: NUL inside, lone surrogates (U+FFFD), a pair.
  const ScriptValue back = Eval(b,
                                "var r = window.external.JsCallClient('a\\u0000b', '\\ud800x', 'y\\udc00', '\\ud83d\\ude00');"
                                "r.length + ':' + Array.prototype.map.call(r, function (c) { return c.charCodeAt(0); })");
  ASSERT_EQ(host.calls.size(), 1u);
  const std::vector<ScriptValue>& a = host.calls[0];
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], ScriptValue(std::string("a\0b", 3)));
  EXPECT_EQ(a[1], ScriptValue(std::string("\xEF\xBF\xBDx")));
  EXPECT_EQ(a[2], ScriptValue(std::string("y\xEF\xBF\xBD")));
  EXPECT_EQ(a[3], ScriptValue(std::string("\xF0\x9F\x98\x80")));
  // Host to page as the host function's value.
  EXPECT_EQ(Str(back), "4:114,0,115,20013");
  // Host to page and back through a page function.
  EXPECT_EQ(b.CallPageFunction("Echo", {std::string("p\0q", 3)}), ScriptValue(std::string("p\0q", 3)));
  EXPECT_EQ(b.CallPageFunction("Echo", {std::string("\xFF")}), ScriptValue(std::string("\xEF\xBF\xBD")));
  // A page value with a lone surrogate, as on the bridge.
  EXPECT_EQ(Eval(b, "'a\\ud800b'"), ScriptValue(std::string("a\xEF\xBF\xBD" "b")));
}

TEST_F(HostCallTest, ABrowserWithoutAHostObjectAnswersNothing) {
  // The launcher's page areas: even a request the host would call malformed
  // gets the same empty refusal, because nothing of it is read.
  CWebBrowser& b = Browser(nullptr);
  ASSERT_TRUE(Load(b, g_game->Url("/top.html")));
  EXPECT_EQ(Str(Eval(b, "typeof window.external.JsCallClient")), "undefined");
  EXPECT_EQ(Str(Eval(b, "Raw('call', '{\"name\":\"JsCallClient\",\"args\":[]}')")), "403:");
  EXPECT_EQ(Str(Eval(b, "Raw('call', 'not json')")), "403:");
  EXPECT_EQ(Str(Eval(b, "Raw('has', 'x'.repeat(10 * 1024 * 1024))")), "403:");
}

TEST_F(HostCallTest, TheTopDocumentAndFramesOfItsSiteCallTheHostOthersAreRefusedSilently) {
  RecordingHost host;
  CWebBrowser& b = Browser(&host);
  ASSERT_TRUE(Load(b, g_game->Url("/frames.html")));
  ASSERT_TRUE(RunLoopUntil([&] { return Str(Eval(b, "String(Object.keys(reports).length)")) == "3"; }, 8000));
  struct Case {
    TestServer* server;
    const char* report;
  } cases[] = {
      {g_game, R"({"type":"function","call":"undefined:undefined","raw":"200:{\"result\":[\"u\"]}"})"},
      {g_sameSite, R"({"type":"function","call":"undefined:undefined","raw":"200:{\"result\":[\"u\"]}"})"},
      {g_foreign, R"({"type":"undefined","call":"string:no host","raw":"403:"})"},
  };
  for (const Case& c : cases) {
    const std::string origin = c.server->Url("");
    SCOPED_TRACE(origin);
    EXPECT_EQ(Str(Eval(b, "JSON.stringify(reports['" + origin + "'])")), c.report);
  }
  // The top document of the game's site calls too.
  EXPECT_EQ(Str(Eval(b, "Try(function () { return window.external.JsCallClient('top'); })")), "undefined:undefined");
  // Script messages without the top document's token are dropped (they
  // come a moment later, if at all).
  gint64 end = g_get_monotonic_time() + 300 * 1000;
  RunLoopUntil([&] { return g_get_monotonic_time() >= end; }, 400);
  std::vector<std::string> seen;
  for (const auto& call : host.calls) {
    std::string line;
    for (const ScriptValue& v : call) line += Str(v) + " ";
    seen.push_back(line);
  }
  std::sort(seen.begin(), seen.end());
  const std::string game = g_game->Url(""), same = g_sameSite->Url("");
  std::vector<std::string> expected = {"frame " + game + " ", "frame " + same + " ", "raw " + game + " ",
                                       "raw " + same + " ", "top "};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
}

TEST(HostScope, SameSiteIsSchemeAndRegistrableDomain) {
  struct Case {
    const char* origin;
    const char* top;
    bool may;
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:9090/game.html?a=1", true},
      {"http://127.0.0.2:8080", "http://127.0.0.1:8080/game.html", false},
      {"https://127.0.0.1:8080", "http://127.0.0.1:8080/game.html", false},
      {"http://s1.game.example.com", "http://www.game.example.com/play", true},
      {"http://GAME.example.com", "http://game.example.com/", true},
      {"http://other.example.org", "http://game.example.com/", false},
      {"http://a.github.io", "http://b.github.io/", false},  // a public suffix: different sites
      {"http://localhost:1", "http://localhost:2/", true},
      {"null", "http://127.0.0.1/", false},
      {"", "http://127.0.0.1/", false},
      {"http://127.0.0.1", "about:blank", false},
      {"file://", "file:///tmp/game.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " in " + c.top);
    EXPECT_EQ(webhost::MayCallHost(c.origin, c.top), c.may);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // discovery needs no display
  char tmpl[] = "/tmp/hostcall-test-home-XXXXXX";
  std::string home = g_mkdtemp(tmpl) ? tmpl : "/tmp";
  g_setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  ::testing::AddGlobalTestEnvironment(new Environment);
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
