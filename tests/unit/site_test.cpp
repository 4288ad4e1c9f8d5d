// Sites, the host object's scope and the navigation watch: the rules that
// decide which documents reach the host and whose navigation starts the game.
#include "ui/site.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/navigationwatch.h"

namespace {

// Windows reads domains with the system's suffix list (IUri), which has no
// private suffixes such as github.io; libsoup's public suffix list has them.
#ifdef _WIN32
constexpr bool kPrivateSuffixes = false;
#else
constexpr bool kPrivateSuffixes = true;
#endif

TEST(Site, SameSiteIsSchemeAndRegistrableDomain) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:9090/game.html?a=1", true},
      {"http://127.0.0.2:8080", "http://127.0.0.1:8080/game.html", false},
      {"https://127.0.0.1:8080", "http://127.0.0.1:8080/game.html", false},
      {"http://s1.game.example.com", "http://www.game.example.com/play", true},
      {"http://GAME.example.com", "HTTP://game.example.com/", true},
      {"http://other.example.org", "http://game.example.com/", false},
      {"http://a.github.io", "http://b.github.io/", !kPrivateSuffixes},  // a public suffix: different sites
      {"http://localhost:1", "http://localhost:2/", true},
      {"null", "http://127.0.0.1/", false},
      {"", "http://127.0.0.1/", false},
      {"http://127.0.0.1", "about:blank", false},
      {"file://", "file:///tmp/game.html", false},
      {"client://loadgame|http://127.0.0.1/", "http://127.0.0.1/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " and " + c.b);
    EXPECT_EQ(site::SameSite(c.a, c.b), c.same);
  }
}

TEST(Site, WebAddressesAreHttpAndHttpsOnly) {
  for (const char* yes : {"http://127.0.0.1/", "https://game.example.com/x", "HTTP://A/"})
    EXPECT_TRUE(site::IsWebAddress(yes)) << yes;
  for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "about:blank", "client://loadgame|http://a/",
                         "data:text/html,x", "ftp://127.0.0.1/", " http://a/", "", "http:a", "http://", "https:///path",
                         "http://a/b c", "http://a/\tb"})
    EXPECT_FALSE(site::IsWebAddress(no)) << no;
}

// What the engine reports, in order: navigations asked about (top or
// frame), and the top document's loads.
struct Step {
  enum Kind { kAsked, kStarted, kRedirected, kEnded } kind;
  const char* url = "";
};

// A start carries no address, so HostScope can tie it to one only through the OnNavigation that
// came before it.
void Play(site::HostScope& scope, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    if (s.kind == Step::kAsked) scope.OnNavigation(s.url);
    if (s.kind == Step::kStarted) scope.OnTopLoadStarted();
    if (s.kind == Step::kRedirected) scope.OnTopRedirected(s.url);
    if (s.kind == Step::kEnded) scope.OnTopLoadEnded(s.url);
  }
}

// Reset puts the anchor's site in scope, and a redirect adds its target's site only during the
// opening load, which was asked for on the anchor's site and then started. An end at the game's
// address, or a second start with no new navigation, closes that chance; an end at about:blank
// does not, since it belongs to the page before. Sites stay once added, so a redirect to http and
// then https on other.com leaves both in.
TEST(HostScope, OnlyTheOpeningLoadsRedirectsWidenIt) {
  const char* game = "http://www.game.example.com/play";
  const char* server = "http://s7.server.other.com/enter";
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<const char*> in, out;
  } cases[] = {
      {"no redirect",
       {{Step::kAsked, game}, {Step::kStarted}, {Step::kEnded, game}},
       {"http://s1.game.example.com"},
       {"http://server.other.com", "https://www.game.example.com"}},
      {"a blank page first, then a portal that redirects to a game server and on to https",
       {{Step::kAsked, "about:blank"},
        {Step::kStarted},
        {Step::kEnded, "about:blank"},
        {Step::kAsked, game},
        {Step::kStarted},
        {Step::kAsked, server},
        {Step::kRedirected, server},
        {Step::kRedirected, "https://s7.server.other.com/enter"},
        {Step::kEnded, "https://s7.server.other.com/enter"}},
       {"http://www.other.com", "https://s7.server.other.com", game},
       {"http://evil.example.net"}},
      {"the blank page ends late, at its own address",
       {{Step::kAsked, game}, {Step::kStarted}, {Step::kEnded, "about:blank"}, {Step::kRedirected, server}},
       {"http://server.other.com"},
       {}},
      {"a later load of the game's site redirects elsewhere",
       {{Step::kAsked, game},
        {Step::kStarted},
        {Step::kEnded, game},
        {Step::kAsked, "http://www.game.example.com/out"},
        {Step::kStarted},
        {Step::kRedirected, "http://evil.example.net/"}},
       {},
       {"http://evil.example.net"}},
      {"the opening load is replaced by another",
       {{Step::kAsked, game}, {Step::kStarted}, {Step::kStarted}, {Step::kRedirected, "http://x.other.com/"}},
       {},
       {"http://x.other.com"}},
      {"a load elsewhere, before any of the game's site",
       {{Step::kAsked, "http://evil.example.net/"}, {Step::kStarted}, {Step::kRedirected, "http://x.other.com/"}},
       {},
       {"http://x.other.com", "http://evil.example.net"}},
      {"redirected to no web address",
       {{Step::kAsked, game}, {Step::kStarted}, {Step::kRedirected, "data:text/html,x"}},
       {},
       {"data:text/html,x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scope for each row keeps one row's sites out of the next, and the anchor is set first
    // because the steps are judged against it.
    site::HostScope scope;
    scope.Reset(game);
    Play(scope, c.steps);
    for (const char* url : c.in) EXPECT_TRUE(scope.Contains(url)) << url;
    for (const char* url : c.out) EXPECT_FALSE(scope.Contains(url)) << url;
  }
}

// With a web anchor these steps would widen the scope to the redirect's target; without one there
// is no site whose opening load could do so.
TEST(HostScope, AnAddressThatIsNoWebAddressAnchorsNothing) {
  site::HostScope scope;
  scope.Reset("file:///tmp/game.html");
  Play(scope, {{Step::kAsked, "file:///tmp/game.html"}, {Step::kStarted}, {Step::kRedirected, "http://127.0.0.1/"}});
  EXPECT_FALSE(scope.Contains("file:///tmp/game.html"));
  EXPECT_FALSE(scope.Contains("http://127.0.0.1/"));
  // A new anchor forgets the old sites.
  scope.Reset("http://127.0.0.1/");
  EXPECT_TRUE(scope.Contains("http://127.0.0.1:81"));
  scope.Reset("http://127.0.0.2/");
  EXPECT_FALSE(scope.Contains("http://127.0.0.1:81"));
}

// OnNavigation cannot tell a top navigation from a frame's, so a watched address only becomes a
// candidate and the call returns false. It counts when OnTopDocumentAt names the same address, or
// at once if OnFrameFollows announced it; either way it is used up, so one navigation cannot start
// the game twice.
TEST(NavigationWatch, CountsTheTopDocumentsOwnLoadsAndAnnouncedFrameLinksOnce) {
  const std::string start = "client://loadgame|http://127.0.0.1/game.html";
  const std::string further = "http://127.0.0.1/login#client://loadgame|";
  {
    SCOPED_TRACE("the top document follows the address");
    NavigationWatch watch("client://loadgame|");
    EXPECT_FALSE(watch.OnNavigation(start));
    EXPECT_FALSE(watch.OnTopDocumentAt("http://127.0.0.1/login"));  // still the old page
    EXPECT_TRUE(watch.OnTopDocumentAt(start));                      // the load fails there
    EXPECT_FALSE(watch.OnTopDocumentAt(start));                     // once
  }
  {
    SCOPED_TRACE("a frame follows it: asked about, never loaded by the top");
    NavigationWatch watch("client://loadgame|");
    EXPECT_FALSE(watch.OnNavigation(start));
    EXPECT_FALSE(watch.OnNavigation(further));
    watch.OnTopCommitted();
    EXPECT_FALSE(watch.OnTopDocumentAt("http://127.0.0.1/next"));
  }
  {
    SCOPED_TRACE("a frame of the top's site announces its link first");
    NavigationWatch watch("client://loadgame|");
    watch.OnFrameFollows(start);
    watch.OnFrameFollows("http://127.0.0.1/plain.html");  // not watched: forgotten
    EXPECT_FALSE(watch.OnNavigation("http://127.0.0.1/plain.html"));
    // The plain link announced in between has not displaced this one, and the announcement makes
    // the call count without OnTopDocumentAt.
    EXPECT_TRUE(watch.OnNavigation(start));
    EXPECT_FALSE(watch.OnNavigation(start)) << "an announcement counts once";
  }
  {
    SCOPED_TRACE("an announcement is void once the top document changes");
    NavigationWatch watch("client://loadgame|");
    watch.OnFrameFollows(start);
    watch.OnTopCommitted();
    EXPECT_FALSE(watch.OnNavigation(start));
  }
  {
    SCOPED_TRACE("an empty marker watches every address");
    NavigationWatch watch("");
    // Being watched is not enough: the first report still leaves only a candidate.
    EXPECT_FALSE(watch.OnNavigation("http://127.0.0.1/login"));
    EXPECT_TRUE(watch.OnTopDocumentAt("http://127.0.0.1/login"));
  }
}

// Here the caller knows who navigates, so OnTopNavigation returns true for a watched address
// without waiting for the load. OnTopDocumentAt may still name that load later, so the count must
// leave nothing behind for it to match.
TEST(NavigationWatch, EngineThatTellsTopFromFrameCountsEachNavigationOnce) {
  const std::string start = "client://loadgame|http://127.0.0.1/game.html";
  {
    SCOPED_TRACE("the top document's own navigation counts at once, and not again when its load names it");
    NavigationWatch watch("client://loadgame|");
    EXPECT_FALSE(watch.OnTopNavigation("http://127.0.0.1/plain.html"));
    EXPECT_TRUE(watch.OnTopNavigation(start));
    EXPECT_FALSE(watch.OnTopDocumentAt(start));
  }
  {
    SCOPED_TRACE("a candidate an earlier unknown navigation left is taken with it");
    NavigationWatch watch("client://loadgame|");
    EXPECT_FALSE(watch.OnNavigation(start));
    // Both calls speak of one navigation; if the candidate stayed, the OnTopDocumentAt below would
    // count it again.
    EXPECT_TRUE(watch.OnTopNavigation(start));
    EXPECT_FALSE(watch.OnTopDocumentAt(start));
  }
  {
    SCOPED_TRACE("a frame's own navigation counts only when announced, and leaves no candidate");
    NavigationWatch watch("client://loadgame|");
    EXPECT_FALSE(watch.OnFrameNavigation(start));
    // Had the frame's request left a candidate, the top document arriving at the same address
    // would count here.
    EXPECT_FALSE(watch.OnTopDocumentAt(start));
    watch.OnFrameFollows(start);
    EXPECT_TRUE(watch.OnFrameNavigation(start));
    EXPECT_FALSE(watch.OnFrameNavigation(start)) << "an announcement counts once";
  }
}

TEST(NavigationWatch, KeepsOnlyRecentCandidates) {
  // A page cannot grow the host's memory by asking for navigations.
  NavigationWatch watch("#go");
  // Each address is new, so repeats cannot merge, and the marker #go at the end makes each one
  // watched. After 10000 calls number 0 must have been dropped, while number 9999, the newest,
  // still counts.
  for (int i = 0; i < 10000; ++i) watch.OnNavigation("http://127.0.0.2/" + std::to_string(i) + "#go");
  EXPECT_FALSE(watch.OnTopDocumentAt("http://127.0.0.2/0#go"));
  EXPECT_TRUE(watch.OnTopDocumentAt("http://127.0.0.2/9999#go"));
}

}  // namespace
