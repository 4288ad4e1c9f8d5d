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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "tests/browser/testserver.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/webkit/webscript.h"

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
    g_foreign->AddFile("/frames.html", frames + "</body></html>");
    // Its policy forbids the bridge's request: the top document falls back
    // to script messages.
    g_foreign->AddFile("/csp.html", R"(<html><head><title>csp</title>
<meta http-equiv='Content-Security-Policy' content="default-src 'self' 'unsafe-inline'">
<script>onload = function () { document.title = 'csp ' + window.external.JsCallClient('csp'); };</script>
</head><body></body></html>)");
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

std::string Title(CWebBrowser& b) {
  const char* t = webkit_web_view_get_title(webkit::ViewOf(b));
  return t ? t : "";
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
    if (host) m_browser->SetHostObject(host->Object(), g_game->Url("/"));
    return *m_browser;
  }

  static bool Load(CWebBrowser& b, const std::string& url) {
    b.Navigate(url.c_str());
    return RunLoopUntil([&] { return b.GetLocationURL() == url && !webkit_web_view_is_loading(webkit::ViewOf(b)); },
                        8000);
  }

  static ScriptValue Eval(CWebBrowser& b, const std::string& script) {
    std::string error;
    std::optional<ScriptValue> v = webscript::Evaluate(webkit::ViewOf(b), script, 8000, &error);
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

// What a frame of each server reported, keyed by the server.
std::map<TestServer*, std::string> FrameReports(CWebBrowser& b) {
  std::map<TestServer*, std::string> reports;
  if (!RunLoopUntil([&] {
        std::string error;
        auto n = webscript::Evaluate(webkit::ViewOf(b), "String(Object.keys(reports).length)", 8000, &error);
        return n && Str(*n) == "3";
      }, 8000))
    return reports;
  for (TestServer* s : {g_game, g_sameSite, g_foreign}) {
    std::string error;
    auto r = webscript::Evaluate(webkit::ViewOf(b), "JSON.stringify(reports['" + s->Url("") + "'])", 8000, &error);
    reports[s] = r ? Str(*r) : error;
  }
  return reports;
}

const std::string kAnswered = R"({"type":"function","call":"undefined:undefined","raw":"200:{\"result\":[\"u\"]}"})";
const std::string kRefused = R"({"type":"undefined","call":"string:no host","raw":"403:"})";

TEST_F(HostCallTest, APageOfAnotherSiteTheGameLeadsToFindsNoHost) {
  RecordingHost host;
  CWebBrowser& b = Browser(&host);  // anchored at the game's site
  ASSERT_TRUE(Load(b, g_game->Url("/top.html")));
  ASSERT_EQ(Str(Eval(b, "Try(function () { return window.external.JsCallClient('game'); })")), "undefined:undefined");

  // An ordinary location change to another site: its page is shown, but
  // neither it nor any frame in it, the game's own site's included, gets
  // anything.
  const std::string away = g_foreign->Url("/frames.html");
  Eval(b, "location.href = '" + away + "'; 1");
  ASSERT_TRUE(RunLoopUntil([&] { return b.GetLocationURL() == away; }, 8000));
  const auto reports = FrameReports(b);
  for (TestServer* s : {g_game, g_sameSite, g_foreign}) EXPECT_EQ(reports.at(s), kRefused) << s->Url("");
  EXPECT_EQ(Str(Eval(b, "typeof window.external.JsCallClient")), "undefined");
  EXPECT_EQ(Str(Eval(b, "Raw('call', '{\"name\":\"JsCallClient\",\"args\":[[\"s\",\"raw\"]]}')")), "403:");
  // Its script-message fallback is dropped too.
  const std::string csp = g_foreign->Url("/csp.html");
  Eval(b, "location.href = '" + csp + "'; 1");
  ASSERT_TRUE(RunLoopUntil([&] { return Title(b).starts_with("csp "); }, 8000));

  // Back on the game's site the host answers again, and only the game's
  // calls ever reached it (a message sent before a navigation is handled
  // before it).
  Eval(b, "location.href = '" + g_game->Url("/top.html") + "'; 1");
  ASSERT_TRUE(RunLoopUntil([&] { return b.GetLocationURL() == g_game->Url("/top.html") && Title(b) == "top"; }, 8000));
  EXPECT_EQ(Str(Eval(b, "Try(function () { return window.external.JsCallClient('back'); })")), "undefined:undefined");
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(Str(host.calls[0][0]), "game");
  EXPECT_EQ(Str(host.calls[1][0]), "back");
}

TEST_F(HostCallTest, TheOpeningLoadsRedirectsCarryTheBridgeLaterOnesDoNot) {
  // A portal: the address the game opens redirects to a server of another
  // site, whose page and frames keep the bridge.
  g_game->Redirect("/portal", g_foreign->Url("/frames.html"));
  RecordingHost host;
  CWebBrowser& b = Browser(&host);
  b.Navigate(g_game->Url("/portal").c_str());
  ASSERT_TRUE(RunLoopUntil([&] { return b.GetLocationURL() == g_foreign->Url("/frames.html"); }, 8000));
  const auto reports = FrameReports(b);
  for (TestServer* s : {g_game, g_sameSite, g_foreign}) EXPECT_EQ(reports.at(s), kAnswered) << s->Url("");
  EXPECT_EQ(Str(Eval(b, "Try(function () { return window.external.JsCallClient('portal'); })")), "undefined:undefined");

  // A later load of the game's site redirected to another site adds nothing.
  RecordingHost later;
  CWebBrowser& c = Browser(&later);
  ASSERT_TRUE(Load(c, g_game->Url("/top.html")));
  g_game->Redirect("/out", g_foreign->Url("/top.html"));
  Eval(c, "location.href = '/out'; 1");
  ASSERT_TRUE(
      RunLoopUntil([&] { return c.GetLocationURL() == g_foreign->Url("/top.html") && Title(c) == "top"; }, 8000));
  EXPECT_EQ(Str(Eval(c, "typeof window.external.JsCallClient")), "undefined");
  EXPECT_EQ(Str(Eval(c, "Raw('call', '{\"name\":\"JsCallClient\",\"args\":[]}')")), "403:");
  EXPECT_TRUE(later.calls.empty());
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
