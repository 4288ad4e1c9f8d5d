// Where the engine keeps web data and what the cache clean-up removes, on
// real pages from 127.0.0.1. Persistence needs a context made on configured
// folders, which a process makes once: those cases run the probe
// (webdata_probe.cpp) as separate processes, under names of their own.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"
#include "tests/browser/testserver.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webhost.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/webkit/webscript.h"

using namespace fw;
namespace fs = std::filesystem;

namespace {

// Max-Age makes it a persistent cookie, which a later process can read back; a session cookie
// would end with the browser. Path=/ sends it for the other test pages too.
constexpr const char* kLoginCookie = "remember=me; Max-Age=86400; Path=/";

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/webdata-test-XXXXXX";
    // g_mkdtemp fills in the template in place; on failure the path stays empty and the destructor
    // removes nothing.
    m_path = g_mkdtemp(tmpl) ? tmpl : "";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

bool LoadAndWait(CWebBrowser& b, const std::string& url) {
  b.Navigate(url.c_str());
  // Both tests are needed: the address can change before the page has loaded, and the page shown
  // before may have finished loading already.
  return RunLoopUntil([&] { return b.GetLocationURL() == url && !webkit_web_view_is_loading(webkit::ViewOf(b)); },
                      10000);
}

struct ProbeRun {
  // Stays -1 when the probe did not start or was ended by a signal, a value no exit status equals.
  int status = -1;
  std::string errors;
};

// Runs the probe as `exe` with HOME and the XDG data and cache folders in `home`.
ProbeRun RunProbe(const std::string& exe, const std::string& home, const std::string& url) {
  gchar** env = g_get_environ();
  // g_environ_setenv consumes the array and returns the one to go on with. The rest of the
  // environment, such as DISPLAY, is passed on, and this process keeps its own unchanged.
  env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CACHE_HOME", (home + "/cache").c_str(), TRUE);
  std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(url.c_str()), nullptr};
  ProbeRun run;
  gchar* errors = nullptr;
  gint wait = 0;
  GError* error = nullptr;
  // Blocks until the probe exits; the test server still answers it from its own thread.
  if (g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &errors, &wait, &error)) {
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    run.errors = errors ? errors : "";
  } else {
    run.errors = error->message;
    g_error_free(error);
  }
  g_free(errors);
  g_strfreev(env);
  return run;
}

// A copy of the probe under another file name: another game's executable.
std::string ProbeAs(const TempFolder& dir, const std::string& name) {
  const std::string path = dir / ("bin/" + name);
  fs::create_directories(fs::path(path).parent_path());
  fs::copy_file(WEBDATA_PROBE, path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// A plain file where a folder is expected makes creating anything beneath it fail with ENOTDIR.
void WriteBlocker(const std::string& path) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), "a file, not a folder", -1, nullptr));
}

// Gives the permission bits alone, such as 0700, or -1 if g_stat fails, so a missing file fails
// the comparison.
int ModeOf(const std::string& path) {
  GStatBuf st;
  return g_stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class CacheCleanUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(owner.CreateEx(0, "owner", WS_POPUP | WS_VISIBLE, Rect{40, 40, 440, 340}, nullptr));
    ASSERT_TRUE(browser.Create(WS_CHILD | WS_VISIBLE, Rect{0, 0, 400, 300}, &owner, 150));
  }

  // Destroyed in reverse order: the browser goes before its owner window, and the server last.
  TestServer server;
  Window owner;
  CWebBrowser browser;
};

// A script marked cacheable is used by three page loads, with the clean-up before the third; the
// server's request count tells whether it came from the cache.
TEST_F(CacheCleanUpTest, CachedResourcesAreFetchedAgainWhileCookiesAndLocalStorageStay) {
  server.AddFile("/login.html", "<html><body><script>localStorage.setItem('kept', 'yes');</script></body></html>");
  server.SetResponseHeader("/login.html", "Set-Cookie", kLoginCookie);
  // Each page starts with a fresh window object, so 1 proves that the script ran in this page; an
  // unchanged request count alone could also mean that it was never loaded.
  server.AddFile("/cached.js", "window.cachedRuns = (window.cachedRuns || 0) + 1;");
  server.SetResponseHeader("/cached.js", "Cache-Control", "max-age=3600");
  // The page itself keeps "no-store". The changing query makes each load a new address for
  // LoadAndWait while the script's address stays the same.
  server.AddFile("/cache.html",
                 "<html><head><script src='/cached.js'></script></head><body>cache</body></html>");
  // How often the resource's script ran in the page shown now.
  auto runs = [&] {
    std::string error;
    const std::optional<ScriptValue> v = webscript::Evaluate(webkit::ViewOf(browser), "window.cachedRuns", 5000, &error);
    EXPECT_TRUE(v) << error;
    const std::int32_t* n = v ? std::get_if<std::int32_t>(&*v) : nullptr;
    return n ? *n : -1;
  };

  ASSERT_TRUE(LoadAndWait(browser, server.Url("/login.html")));
  ASSERT_TRUE(LoadAndWait(browser, server.Url("/cache.html?1")));
  ASSERT_EQ(server.RequestCount("/cached.js"), 1);
  ASSERT_TRUE(LoadAndWait(browser, server.Url("/cache.html?2")));
  EXPECT_EQ(runs(), 1);
  ASSERT_EQ(server.RequestCount("/cached.js"), 1) << "the resource should come from the cache";

  ASSERT_TRUE(CWebBrowser::ClearCaches());
  ASSERT_TRUE(LoadAndWait(browser, server.Url("/cache.html?3")));
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(server.RequestCount("/cached.js"), 2) << "neither the memory nor the disk cache may still hold it";
  // The cookie is looked for on the script's second request, the one made after the clean-up.
  EXPECT_NE(server.LastHeader("/cached.js", "Cookie").find("remember=me"), std::string::npos);
  std::string error;
  const std::optional<ScriptValue> kept =
      webscript::Evaluate(webkit::ViewOf(browser), "localStorage.getItem('kept')", 5000, &error);
  ASSERT_TRUE(kept) << error;
  EXPECT_EQ(*kept, ScriptValue(std::string("yes")));
}

TEST_F(CacheCleanUpTest, FoldersSetAfterTheFirstBrowserAreRefused) {
  TempFolder dir;
  // The fixture's browser already exists, so the call has to be refused, and before it makes any
  // folder.
  EXPECT_FALSE(CWebBrowser::SetDataFolders(dir / "data", dir / "cache"));
  EXPECT_FALSE(fs::exists(dir / "data"));
  EXPECT_EQ(webhost::SharedContext(), webkit_web_context_get_default()) << "nothing configured: the default stays";
}

TEST(WebDataFolders, ALoginCookieOutlivesTheProcessAndStaysPrivateWithItsExecutable) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  server.AddFile("/login.html", "<html><body>login</body></html>");
  server.SetResponseHeader("/login.html", "Set-Cookie", kLoginCookie);
  server.AddFile("/check.html", "<html><body>check</body></html>");
  TempFolder home;
  // Two names that differ only after their last ".".
  const std::string gameOne = ProbeAs(home, "Game.one");
  const std::string gameTwo = ProbeAs(home, "Game.two");
  // Game.one's folders exist already, readable by everyone, as does its store.
  for (const char* folder : {"data/Game.one", "cache/Game.one"}) {
    fs::create_directories(home / folder);
    // Set explicitly, as the umask affects the mode create_directories leaves.
    ASSERT_EQ(g_chmod((home / folder).c_str(), 0755), 0);
  }
  ASSERT_TRUE(g_file_set_contents((home / "data/Game.one/cookies.sqlite").c_str(), "", 0, nullptr));
  ASSERT_EQ(g_chmod((home / "data/Game.one/cookies.sqlite").c_str(), 0644), 0);

  // The first run receives the cookie and is expected to tighten the modes of what it found.
  ProbeRun run = RunProbe(gameOne, home.path(), server.Url("/login.html"));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ModeOf(home / "data/Game.one"), 0700);
  EXPECT_EQ(ModeOf(home / "cache/Game.one"), 0700);
  EXPECT_EQ(ModeOf(home / "data/Game.one/cookies.sqlite"), 0600);

  // A new process has no cookie in memory, so the header has to come from the store on disk.
  run = RunProbe(gameOne, home.path(), server.Url("/check.html"));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(server.LastHeader("/check.html", "Cookie").find("remember=me"), std::string::npos)
      << "the cookie should come back from the store after a restart";

  // Game.two: none of Game.one's cookies.
  run = RunProbe(gameTwo, home.path(), server.Url("/check.html"));
  ASSERT_EQ(run.status, 0) << run.errors;
  // Two requests, one per game, show that the header read next belongs to Game.two's visit.
  EXPECT_EQ(server.RequestCount("/check.html"), 2);
  EXPECT_EQ(server.LastHeader("/check.html", "Cookie"), "") << "another executable has cookies of its own";

  // Its own login goes to folders and a store private from the outset.
  run = RunProbe(gameTwo, home.path(), server.Url("/login.html"));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ModeOf(home / "data/Game.two"), 0700);
  EXPECT_EQ(ModeOf(home / "cache/Game.two"), 0700);
  EXPECT_EQ(ModeOf(home / "data/Game.two/cookies.sqlite"), 0600);
  std::error_code ec;
  EXPECT_GT(fs::file_size(home / "data/Game.two/cookies.sqlite", ec), 0u) << "the engine keeps its cookies elsewhere";
  // Needed beside the size: on error file_size returns the largest value, which would pass as
  // greater than 0.
  EXPECT_FALSE(ec) << ec.message();
}

// Each case blocks one path in a home of its own and expects the probe to stop at the folder
// set-up. With "data" a plain file, for example, stderr has to hold the path of data/GameOne, ": "
// and the ENOTDIR text, followed by the note on logins.
TEST(WebDataFolders, WhatCannotBeMadeIsReportedWithItsReasonAndWhetherLoginsAreSaved) {
  const struct {
    const char* name;
    std::function<void(const TempFolder&)> prepare;
    std::string path;  // in the home folder
    int error;
    bool unsaved;  // logins and page storage are not saved
  } cases[] = {
      {"data folder under a file", [](const TempFolder& home) { WriteBlocker(home / "data"); },
       "data/GameOne", ENOTDIR, true},
      {"cookie store that is a folder",
       [](const TempFolder& home) { fs::create_directories(home / "data/GameOne/cookies.sqlite"); },
       "data/GameOne/cookies.sqlite", EISDIR, true},
      {"cache folder under a file", [](const TempFolder& home) { WriteBlocker(home / "cache"); }, "cache/GameOne", ENOTDIR,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    c.prepare(home);
    // The address does not matter here: the probe is to return 3 before it opens a window.
    const ProbeRun run = RunProbe(ProbeAs(home, "GameOne"), home.path(), "about:blank");
    EXPECT_EQ(run.status, 3);
    const std::string line = (home / c.path) + ": " + g_strerror(c.error);
    EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
    // Compares presence with c.unsaved, so the note is also required to be absent when just the
    // cache folder fails.
    EXPECT_EQ(run.errors.find(line + "; logins and page storage are not saved\n") != std::string::npos, c.unsaved)
        << run.errors;
  }
}

}  // namespace
