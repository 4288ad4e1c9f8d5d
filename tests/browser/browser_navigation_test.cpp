// The embedded browser's navigation: events to the right owner, cancelling,
// headers and target frames, silent script dialogs, new windows, frames.
#include <algorithm>

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "tests/browser/browserfixture.h"
#include "ui/webkit/webkitbrowser.h"

using namespace browsertest;

namespace {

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
  webscript::EvaluateLater(webkit::ViewOf(*silent), "t()");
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
  webscript::EvaluateLater(webkit::ViewOf(*loud), "t()");
  EXPECT_FALSE(WaitFor([&] { return Title(*loud).starts_with("after"); }, 1500));
}

TEST_F(BrowserTest, NavigateWithHeadersAndTargetFrame) {
  CWebBrowser* b = MakeBrowser(m_owner, 170);
  b->Navigate(g_server->Url("/second.html").c_str(), "_self", "X-Client: one\r\nX-Other:two\r\n");
  ASSERT_TRUE(WaitFor([&] { return Title(*b) == "second"; }));
  EXPECT_EQ(g_server->LastHeader("/second.html", "X-Client"), "one");
  EXPECT_EQ(g_server->LastHeader("/second.html", "X-Other"), "two");
  // Addresses are UTF-8 and reach the server as such.
  g_server->AddFile("/\xE9\xA1\xB5.html", "<html><head><title>page</title></head></html>");
  int requests = g_server->RequestCount("/\xE9\xA1\xB5.html");
  b->Navigate(g_server->Url("/\xE9\xA1\xB5.html").c_str());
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
