// The client's own error page: a top document that cannot be loaded, retried
// with back-off until its server answers; a web process that dies, reloaded
// once; the quiet failures and failing frames left alone.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/browser/browserfixture.h"
#include "tests/browser/webprocess.h"

using namespace browsertest;

namespace {

const ErrorPage kTexts{"出错了", "连不上 <服务器>", "停了", "再试"};
constexpr const char* kErrorTitle = "出错了";

std::string Text(CWebBrowser& b, const std::string& script) { return Str(Eval(b, script)); }

// Loads a page of the test server and waits for its title.
bool Load(CWebBrowser& b, const std::string& path, const std::string& title) {
  b.Navigate(g_server->Url(path).c_str());
  return WaitFor([&] { return Title(b) == title; });
}

// Presses the error page's button with the real pointer.
void PressRetry(CWebBrowser& b) {
  const std::int32_t x = Int(Eval(b, "var r = document.getElementById('retry').getBoundingClientRect();"
                                     "Math.round(r.left + r.width / 2)"));
  const std::int32_t y = Int(Eval(b, "var r = document.getElementById('retry').getBoundingClientRect();"
                                     "Math.round(r.top + r.height / 2)"));
  ClickAt(b, x, y, 1);
}

class RecoveryTest : public BrowserTest {
 protected:
  // A browser with the error page on, its top-document commits recorded.
  CWebBrowser* MakeRecovering() {
    m_owner->SetEventSink(170, kNavigateComplete2, [this](ChildEvent& ev) { committed.push_back(ev.url); });
    m_owner->SetEventSink(170, kDocumentComplete, [this](ChildEvent& ev) { completed.push_back(ev.url); });
    CWebBrowser* b = MakeBrowser(m_owner, 170);
    b->SetErrorPage(kTexts);
    return b;
  }
  int Commits(const std::string& url) const { return int(std::count(committed.begin(), committed.end(), url)); }

  std::vector<std::string> committed, completed;
};

TEST_F(RecoveryTest, FailedTopLoadShowsTheClientsPageUntilTheServerAnswers) {
  const int port = TestServer::ClosedPort();
  ASSERT_NE(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/back.html?token=SECRET";
  CWebBrowser* b = MakeRecovering();
  b->Navigate(url.c_str());
  ASSERT_TRUE(WaitFor([&] { return Title(*b) == kErrorTitle; })) << Title(*b);
  EXPECT_TRUE(b->ShowsErrorPage());
  // Under the address it stands in for, completed like a page.
  EXPECT_EQ(b->GetLocationURL(), url);
  ASSERT_TRUE(WaitFor([&] { return !completed.empty() && completed.back() == url; }));
  // The configured texts, escaped; the server, but not the address's token.
  const std::string shown = Text(*b, "document.body.innerText");
  EXPECT_NE(shown.find("连不上 <服务器>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("http://127.0.0.1:" + std::to_string(port)), std::string::npos) << shown;
  EXPECT_EQ(shown.find("SECRET"), std::string::npos) << shown;
  EXPECT_EQ(Text(*b, "document.getElementById('retry').textContent"), "再试");

  // The server comes up on that port: a retry brings the page, and retries stop.
  TestServer later;
  later.AddFile("/back.html", "<html><head><title>back</title></head><body>back</body></html>");
  ASSERT_TRUE(later.Start("127.0.0.1", port));
  EXPECT_TRUE(WaitFor([&] { return Title(*b) == "back"; }, 15000)) << Title(*b);
  EXPECT_FALSE(b->ShowsErrorPage());
  EXPECT_FALSE(Happens([&] { return later.RequestCount("/back.html") > 1; }, 2500));
}

TEST_F(RecoveryTest, RetriesBackOffAndStopForAnotherPage) {
  const std::string url = "http://127.0.0.1:" + std::to_string(TestServer::ClosedPort()) + "/away.html";
  CWebBrowser* b = MakeRecovering();
  b->Navigate(url.c_str());
  // Each failed load commits one error page: the first at once, then after
  // 2 s and 4 s more, the next only 8 s after that.
  ASSERT_TRUE(WaitFor([&] { return Commits(url) >= 1; }));
  WaitFor([] { return false; }, 7500);
  EXPECT_GE(Commits(url), 2) << "no retry";
  EXPECT_LE(Commits(url), 3) << "retries do not back off";

  // Another page replaces the error page and its pending retry.
  ASSERT_TRUE(Load(*b, "/second.html", "second")) << Title(*b);
  EXPECT_FALSE(b->ShowsErrorPage());
  const int failures = Commits(url);
  EXPECT_FALSE(Happens([&] { return Commits(url) != failures || Title(*b) != "second"; }, 9000))
      << Commits(url) << " failures, was " << failures << "; " << Title(*b) << " at " << b->GetLocationURL();
}

TEST_F(RecoveryTest, QuietFailuresAndFailingFramesLeaveThePageAlone) {
  const int port = TestServer::ClosedPort();
  g_server->AddFile("/frame-fails.html",
                    "<html><head><title>outer</title></head><body><iframe src='http://127.0.0.1:" +
                        std::to_string(port) + "/inner.html'></iframe></body></html>");
  m_owner->SetEventSink(170, kBeforeNavigate2, [](ChildEvent& ev) {
    if (ev.url.find("blocked") != std::string::npos) ev.cancel = true;
  });
  CWebBrowser* b = MakeBrowser(m_owner, 170);
  b->SetErrorPage(kTexts);
  auto leftAlone = [&](const std::string& title) {
    return !Happens([&] { return b->ShowsErrorPage() || Title(*b) != title; }, 2500);
  };

  ASSERT_TRUE(Load(*b, "/frame-fails.html", "outer"));
  EXPECT_TRUE(leftAlone("outer")) << "a frame that fails";
  EXPECT_EQ(g_server->RequestCount("/frame-fails.html"), 1);

  ASSERT_TRUE(Load(*b, "/game-link.html", "login"));
  Eval(*b, "document.getElementById('go').click(); 1");
  EXPECT_TRUE(leftAlone("login")) << "the game start address (unknown protocol)";

  b->Navigate(g_server->Url("/blocked.html").c_str());
  EXPECT_TRUE(leftAlone("login")) << "a navigation the owner cancelled";
  EXPECT_EQ(g_server->RequestCount("/blocked.html"), 0);
}

TEST_F(RecoveryTest, DeadWebProcessShowsThePageReloadsOnceThenWaitsForTheButton) {
  CWebBrowser* b = MakeRecovering();
  ASSERT_TRUE(Load(*b, "/second.html", "second"));
  const int loads = g_server->RequestCount("/second.html");

  ASSERT_GE(webprocess::KillOwnWebProcesses(), 1);
  ASSERT_TRUE(WaitFor([&] { return Title(*b) == kErrorTitle; })) << Title(*b);
  EXPECT_NE(Text(*b, "document.body.innerText").find("停了"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return Title(*b) == "second"; }, 10000)) << "no reload by itself";
  EXPECT_EQ(g_server->RequestCount("/second.html"), loads + 1);
  EXPECT_FALSE(b->ShowsErrorPage());

  // Dead again soon after that reload: the page stays, with its button,
  // which works by page script alone.
  ASSERT_GE(webprocess::KillOwnWebProcesses(), 1);
  ASSERT_TRUE(WaitFor([&] { return Title(*b) == kErrorTitle; })) << Title(*b);
  EXPECT_FALSE(Happens([&] { return Title(*b) != kErrorTitle; }, 4000));
  EXPECT_EQ(g_server->RequestCount("/second.html"), loads + 1);
  PressRetry(*b);
  EXPECT_TRUE(WaitFor([&] { return Title(*b) == "second"; })) << Title(*b);
}

TEST_F(RecoveryTest, BrowserThatGoesWhileARetryWaitsLeavesNothingBehind) {
  const std::string url = "http://127.0.0.1:" + std::to_string(TestServer::ClosedPort()) + "/away.html";
  CWebBrowser* b = MakeRecovering();
  b->Navigate(url.c_str());
  ASSERT_TRUE(WaitFor([&] { return b->ShowsErrorPage() && Commits(url) == 1; }));
  m_browsers.clear();
  // Past the first retry: its timer went with the browser.
  WaitFor([] { return false; }, 3000);
  EXPECT_EQ(Commits(url), 1);
}

}  // namespace
