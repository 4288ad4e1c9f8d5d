// The packed client's launcher, end to end, as a person meets it on an X
// desktop with a compositor: the picture centred with real alpha over what
// lies beneath, the page area held back and revealed, the game start, the
// close question, minimising, keys that must do nothing, and the self-update.
#include <dirent.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/launcher/clientprocess.h"
#include "platform/bitmap.h"
#include "platform/text.h"
#include "tests/browser/testserver.h"
#include "tests/support/testsupport.h"
#include "faultserver.h"  // the update tests' server that sends slowly
#include "testsupport.h"  // nginx and minisign of the update tests
#include "update/leftovers.h"

using e2e::Client;
using e2e::WaitUntil;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

constexpr unsigned kBackdrop = 0x008080;     // teal "desktop" beneath the launcher
constexpr unsigned kPlaceholder = 0xCC3000;  // loginCenterColor 12492
constexpr unsigned kPage = 0x1E3CC8;         // the test page's background

// Percent-encodes everything but unreserved characters.
std::string Encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else out += {'%', hex[c >> 4], hex[c & 15]};
  }
  return out;
}

int ScreenWidth() { return gdk_window_get_width(gdk_get_default_root_window()); }

// Processes running `exe` that the test did not start itself (a hand-over
// starts them): killed by PID.
void KillProcessesOf(const std::string& exe) {
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      char target[4096] = {};
      if (pid <= 1 || readlink(("/proc/" + std::string(entry->d_name) + "/exe").c_str(), target, sizeof target - 1) <= 0)
        continue;
      if (exe == target) kill(pid, SIGKILL);
    }
    closedir(proc);
  }
}

class LauncherE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
    ASSERT_TRUE(server.Start());
    server.AddFile("/login.html",
                   "<!DOCTYPE html><html><body style='margin:0;background:rgb(30,60,200)'>"
                   "<button id='b' onclick='go()' style='position:absolute;left:0;top:0;width:100%;height:100%;"
                   "border:0;background:rgb(30,60,200);color:white'>start</button><script>"
                   "function go(){var q=new URLSearchParams(location.search),a=document.createElement('a');"
                   "a.href=q.get('t')+'t'.repeat(+(q.get('pad')||0));document.body.appendChild(a);a.click()}</script></body></html>");
    server.AddFile("/game.html", "<html><body>game</body></html>");
    mkdir(home.c_str(), 0755);
    // Centred as the captioned template window would be: the picture plus a
    // 3-pixel frame on each side and a 23-pixel caption, on the work area
    // (the whole screen here: no panels).
    GdkWindow* rootWindow = gdk_get_default_root_window();
    origin = {(gdk_window_get_width(rootWindow) - (858 + 6)) / 2, (gdk_window_get_height(rootWindow) - (597 + 29)) / 2};
  }

  // cg.txt (GBK) with the demo's links, the page area showing `pageUrl`.
  static std::string Config(const std::string& pageUrl, const std::string& moreGlobal = "") {
    return fw::Utf8ToGbk("[global]\r\ntitle=测试启动器\r\ngameheader=client://loadgame|\r\nlinkCount=3\r\n"
                         "loginCenterColor=12492\r\ncloseMsg=确定要退出游戏吗？\r\nversion=1.00\r\n" +
                         moreGlobal +
                         "[link1]\r\ntype=2\r\nx=800\r\ny=168\r\n"
                         "[link2]\r\ntype=4\r\nx=306\r\ny=206\r\nwidth=532\r\nheight=324\r\nurl=" +
                         pageUrl + "\r\n[link3]\r\ntype=3\r\nx=825\r\ny=175\r\n");
  }
  // The demo pictures with `cg` as configuration, packed as `folder`/Launcher.
  static std::string Pack(const std::string& folder, const std::string& cg,
                          const std::vector<pack::ZipEntry>& extra = {}) {
    mkdir(folder.c_str(), 0755);
    auto entries = testsupport::DemoSkinEntries();
    for (auto& e : entries)
      if (e.name == "config/cg.txt") e.data = cg;
    entries.insert(entries.end(), extra.begin(), extra.end());
    const std::string exe = folder + "/Launcher";
    testsupport::WritePacked(exe, ReadFile(testsupport::LauncherBinary()), entries);
    return exe;
  }
  // The page follows a link to `target` with `pad` letters "t" appended when clicked.
  std::string StartUrl(const std::string& target, int pad = 0) {
    return server.Url("/login.html?pad=" + std::to_string(pad) + "&t=" + Encode(target));
  }

  // Starts the client and waits for its launcher to be on screen.
  std::unique_ptr<Client> Start(const std::string& exe, const std::string& cwd,
                                const std::vector<testsupport::EnvChange>& env = {}) {
    auto client = std::make_unique<Client>(exe, cwd, home, env);
    // Up means the picture and its control layer both mapped at their final
    // place: input sent earlier may reach a layer not there yet.
    EXPECT_TRUE(WaitUntil([&] {
      int placed = 0;
      for (unsigned long w : client->VisibleWindows()) {
        const e2e::Geometry g = e2e::WindowGeometry(w);
        placed += g.x == origin.x && g.y == origin.y && g.width == 858 && g.height == 597;
      }
      return placed >= 2;
    }, 20000)) << client->Err();
    return client;
  }
  bool PageShown(int ms) {
    return WaitUntil([&] { return e2e::ScreenPixelIs(X(306 + 20), Y(206 + 20), kPage); }, ms);
  }
  int X(int x) const { return origin.x + x; }
  int Y(int y) const { return origin.y + y; }

  TestServer server;
  TempDir root{"launcher-e2e"};
  const std::string home = root / "home";
  fw::Point origin;
};

TEST_F(LauncherE2ETest, PictureCentredOverTheDesktopPlaceholderUntilTheFirstPage) {
  e2e::Backdrop backdrop(kBackdrop);
  server.SetDelay("/login.html", 4000);
  const std::string exe = Pack(root / "game", Config(StartUrl("http://127.0.0.1/")));
  auto client = Start(exe, root / "game");

  bool sized = false;
  for (unsigned long w : client->VisibleWindows()) {
    const e2e::Geometry g = e2e::WindowGeometry(w);
    sized |= g.x == origin.x && g.y == origin.y && g.width == 858 && g.height == 597;
  }
  EXPECT_TRUE(sized) << "no window of the picture's size centred on the work area";
  for (unsigned long w : client->VisibleWindows()) EXPECT_EQ(e2e::WindowName(w), "测试启动器");

  // The page is held back by the server: its area is the placeholder colour.
  EXPECT_TRUE(WaitUntil([&] { return e2e::ScreenPixelIs(X(306 + 20), Y(206 + 20), kPlaceholder); }, 3000))
      << std::hex << e2e::ScreenPixel(X(326), Y(226));
  // Fully transparent pixels show the desktop; opaque ones the picture itself.
  const std::string picture = ReadFile(testsupport::SourceDir() + "/demo/skin/config/main1.png");
  fw::BitmapPtr bits = fw::DecodeImage(picture.data(), picture.size());
  ASSERT_TRUE(bits);
  ASSERT_EQ(bits->Pixel(600, 20) >> 24, 0u);
  ASSERT_EQ(bits->Pixel(100, 500) >> 24, 255u);
  EXPECT_TRUE(e2e::ScreenPixelIs(X(600), Y(20), kBackdrop));
  EXPECT_TRUE(e2e::ScreenPixelIs(X(100), Y(500), bits->Pixel(100, 500) & 0xFFFFFF));
  if (const char* dir = getenv("LAUNCHER_E2E_SHOTS")) e2e::SaveScreen(std::string(dir) + "/launcher-placeholder.png");

  EXPECT_TRUE(PageShown(15000)) << std::hex << e2e::ScreenPixel(X(326), Y(226));
  if (const char* dir = getenv("LAUNCHER_E2E_SHOTS")) e2e::SaveScreen(std::string(dir) + "/launcher-page.png");

  // A click on a transparent pixel reaches the window beneath; one on the picture does not.
  e2e::Click(X(600), Y(20));
  EXPECT_TRUE(WaitUntil([&] { return backdrop.clicks() == 1; }, 3000));
  e2e::Click(X(100), Y(500));
  WaitUntil([] { return false; }, 500);
  EXPECT_EQ(backdrop.clicks(), 1);
  EXPECT_TRUE(client->Running());
}

TEST_F(LauncherE2ETest, StartButtonOpensTheGameWindowOnTheAddressThePageNamed) {
  // A login token makes the address longer than 255 bytes; it is kept whole.
  const std::string game = server.Url("/game.html?token=");
  const std::string further = server.Url("/game.html?from=client://loadgame|x");
  const struct {
    std::string target;
    int pad;
    std::string stored;
  } cases[] = {
      {"client://loadgame|" + game, 300, game + std::string(300, 't')},  // header at the start is cut
      {further, 0, further},                                              // header further in: the whole address
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string exe = Pack(root / "game", Config(StartUrl(c.target, c.pad)));
    auto client = Start(exe, root / "game");
    ASSERT_TRUE(PageShown(15000));
    const int before = server.RequestCount("/game.html");
    e2e::Click(X(306 + 200), Y(206 + 150));
    // The launcher goes; one window as wide as the screen loads the game page.
    EXPECT_TRUE(WaitUntil([&] {
      const auto windows = client->VisibleWindows();
      return windows.size() == 1 && e2e::WindowGeometry(windows[0]).width == ScreenWidth() &&
             server.RequestCount("/game.html") > before;
    }, 15000)) << client->Err();
    EXPECT_EQ(server.Url("/game.html?" + server.LastQuery("/game.html")), c.stored);
    EXPECT_TRUE(client->Running());
  }
}

TEST_F(LauncherE2ETest, CloseQuestionCancelKeepsTheLauncherOkEndsTheProgram) {
  const std::string exe = Pack(root / "game", Config(StartUrl("http://127.0.0.1/")));
  auto client = Start(exe, root / "game");
  const auto launcherWindows = client->VisibleWindows().size();
  auto question = [&]() -> unsigned long {
    unsigned long box = 0;
    WaitUntil([&] {
      for (unsigned long w : client->VisibleWindows())
        if (e2e::WindowName(w) == "Launcher") box = w;
      return box != 0;
    }, 10000);
    return box;
  };

  e2e::Click(X(825 + 13), Y(175 + 12));
  unsigned long box = question();
  ASSERT_NE(box, 0u) << "no close question with the executable's name as caption";
  e2e::Run("xdotool windowfocus --sync " + std::to_string(box) + " key Return");  // the default answer
  EXPECT_TRUE(WaitUntil([&] { return client->VisibleWindows().size() == launcherWindows; }, 5000));
  WaitUntil([] { return false; }, 300);
  EXPECT_TRUE(client->Running());

  e2e::Click(X(825 + 13), Y(175 + 12));
  box = question();
  ASSERT_NE(box, 0u);
  e2e::Run("xdotool windowfocus --sync " + std::to_string(box) + " key alt+o");  // OK
  EXPECT_EQ(client->Wait(10000), 0) << client->Err();
  EXPECT_EQ(client->Out(), "");  // no game window follows
}

TEST_F(LauncherE2ETest, MinimiseTakesPictureAndLayerAway) {
  const std::string exe = Pack(root / "game", Config(StartUrl("http://127.0.0.1/")));
  auto client = Start(exe, root / "game");
  ASSERT_GE(client->VisibleWindows().size(), 2u);  // picture and control layer
  e2e::Click(X(800 + 12), Y(168 + 12));
  EXPECT_TRUE(WaitUntil([&] { return client->VisibleWindows().empty(); }, 5000));
  EXPECT_TRUE(client->Running());
}

TEST_F(LauncherE2ETest, EnterEscapeAndFunctionKeysCloseNothing) {
  const std::string exe = Pack(root / "game", Config(server.Url("/game.html")));
  auto client = Start(exe, root / "game");
  const auto windows = client->VisibleWindows().size();
  e2e::Click(X(306 + 100), Y(206 + 100));  // into the page
  e2e::Keys("Return Escape");
  e2e::Click(X(100), Y(500));  // onto the picture
  e2e::Keys("Return Escape F1 F5 F12 ctrl+w shift+Escape alt+F4");
  WaitUntil([] { return false; }, 1000);
  EXPECT_TRUE(client->Running());
  EXPECT_EQ(client->VisibleWindows().size(), windows);
}

TEST_F(LauncherE2ETest, ALinkNoBrowserOpensShowsItsAddressToCopy) {
  // No browser is known: no desktop file or default handler in any of the
  // folders the desktop looks in, no portal. The system's MIME database
  // stays: pictures are recognised by it.
  const std::string empty = root / "empty", system = root / "system";
  mkdir(empty.c_str(), 0755);
  mkdir(system.c_str(), 0755);
  ASSERT_EQ(symlink("/usr/share/mime", (system + "/mime").c_str()), 0);
  const std::vector<testsupport::EnvChange> env = {
      {"XDG_DATA_DIRS", system}, {"XDG_CONFIG_DIRS", empty},  {"XDG_CONFIG_HOME", empty},
      {"XDG_DATA_HOME", empty},  {"BROWSER", std::nullopt}, {"GTK_USE_PORTAL", std::nullopt}};
  std::string picture;
  for (const auto& e : testsupport::DemoSkinEntries())
    if (e.name == "config/1_n.png") picture = e.data;
  const std::string news = server.Url("/news.html?id=7");
  std::string cg = Config(server.Url("/game.html")) + "[link4]\r\ntype=1\r\nx=40\r\ny=440\r\nurl=" + news + "\r\n";
  cg.replace(cg.find("linkCount=3"), 11, "linkCount=4");
  const std::string exe = Pack(root / "game", cg, {{"config/4_n.png", picture, true}, {"config/4_d.png", picture, true}});
  auto client = Start(exe, root / "game", env);

  e2e::Click(X(40 + 12), Y(440 + 12));
  unsigned long box = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (unsigned long w : client->VisibleWindows())
      if (e2e::WindowName(w) == "Launcher") box = w;
    return box != 0;
  }, 10000)) << client->Err();
  EXPECT_NE(client->Err().find("cannot open " + news), std::string::npos) << client->Err();
  EXPECT_TRUE(client->Running());

  // The player copies the address out of the box: the keyboard into its
  // text selects it all, Ctrl+C copies it.
  ASSERT_TRUE(e2e::Run("xdotool windowfocus --sync " + std::to_string(box) + " key shift+Tab ctrl+c"));
  std::string copied;
  WaitUntil([&] {
    g_autofree gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    copied = text ? text : "";
    return copied.find(news) != std::string::npos;
  }, 5000);
  EXPECT_NE(copied.find(news), std::string::npos) << copied;

  // It blocks nothing: the launcher still answers its buttons meanwhile.
  e2e::Click(X(800 + 12), Y(168 + 12));
  EXPECT_TRUE(WaitUntil([&] {
    for (unsigned long w : client->VisibleWindows())
      if (e2e::WindowName(w) == "测试启动器") return false;
    return true;
  }, 5000)) << "the minimise button did nothing";
}

class LauncherUpdateTest : public LauncherE2ETest {
 protected:
  void SetUp() override {
    LauncherE2ETest::SetUp();
    ASSERT_TRUE(nginx.Start());
    ASSERT_TRUE(key.Generate(root.path(), "release"));
    // The successor: the same client and pictures, version 1.01, its own title.
    newBuild = ReadFile(Pack(root / "build101", Config(server.Url("/game.html"),
                                                       "title=v101\r\nversion=1.01\r\nserver=127.0.0.1\r\nport=" +
                                                           std::to_string(nginx.port()) +
                                                           "\r\nversionUrl=/version.txt\r\nexeUrl=/Launcher\r\n")));
    updatetest::WriteFile(nginx.www() + "/version.txt", "1.01\r\n");
    updatetest::WriteFile(nginx.www() + "/Launcher", newBuild);
    folder = root / "my game";  // a blank in the path
    exe = Pack(folder, Config(server.Url("/game.html"), "server=127.0.0.1\r\nport=" + std::to_string(nginx.port()) +
                                                             "\r\nversionUrl=/version.txt\r\nexeUrl=/Launcher\r\n"
                                                             "updateKey=" + key.publicKey() + "\r\n"));
    oldBuild = ReadFile(exe);
  }
  // What the hand-over started (the successor, or the old client taken back)
  // runs on its own.
  void TearDown() override { KillProcessesOf(exe); }
  updatetest::NginxServer nginx;
  updatetest::MinisignKey key;
  std::string newBuild, oldBuild, folder, exe;
};

TEST_F(LauncherUpdateTest, SignedNewerVersionReplacesTheClientAndStartsIt) {
  ASSERT_TRUE(key.Sign(nginx.www() + "/Launcher", false, "", "version:1.01"));
  Client client(exe, folder, home);
  EXPECT_EQ(client.Wait(30000), 0) << client.Err();  // the old client hands over and ends
  std::string successor;
  ASSERT_TRUE(WaitUntil([&] {
    successor = e2e::Capture("xdotool search --onlyvisible --name '^v101$' 2>/dev/null");
    return !successor.empty();
  }, 30000)) << "the new version did not start";
  const int pid = std::atoi(e2e::Capture("xdotool getwindowpid " + successor.substr(0, successor.find('\n'))).c_str());
  char target[4096] = {};
  ASSERT_GT(readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), exe);
  EXPECT_EQ(ReadFile(exe), newBuild);
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
  // The new version's start-up removed what the hand-over left behind.
  EXPECT_TRUE(WaitUntil([&] {
    return !testsupport::Exists(folder + "/Launcher_back_up.exe") && !testsupport::Exists(folder + "/Launcher_update.bat");
  }, 5000));
}

TEST_F(LauncherUpdateTest, BadSignatureChangesNothing) {
  updatetest::WriteFile(root / "other", "not the release");
  ASSERT_TRUE(key.Sign(root / "other", false, nginx.www() + "/Launcher.minisig", "version:1.01"));
  auto client = Start(exe, folder);
  // The check is over once the executable has been fetched and refused.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(nginx.accessLog()).find("GET /Launcher ") != std::string::npos; }, 20000));
  // Start-up hears of the outcome and says why nothing was installed.
  EXPECT_TRUE(WaitUntil([&] {
    return client->Err().find("update: not updated: the new version was not downloaded, or it was refused\n") !=
           std::string::npos;
  }, 5000)) << client->Err();
  WaitUntil([] { return false; }, 1500);
  EXPECT_TRUE(client->Running());
  EXPECT_EQ(ReadFile(exe), oldBuild);
  EXPECT_EQ(updatetest::ListDir(folder), std::vector<std::string>{"Launcher"});
}

// A signed release whose executable comes slowly, or never ends, from the
// update tests' own server.
class LauncherSlowUpdateTest : public LauncherE2ETest {
 protected:
  void TearDown() override { KillProcessesOf(exe); }
  void SetUp() override {
    LauncherE2ETest::SetUp();
    ASSERT_TRUE(update.Start());
    ASSERT_TRUE(key.Generate(root.path(), "release"));
    const std::string updateBlock = "server=127.0.0.1\r\nport=" + std::to_string(update.port()) +
                                    "\r\nversionUrl=/version.txt\r\nexeUrl=/Launcher\r\n";
    newBuild = ReadFile(Pack(root / "build101", Config(server.Url("/game.html"), "version=1.01\r\n" + updateBlock)));
    ASSERT_TRUE(key.Sign(root / "build101/Launcher", false, "", "version:1.01"));
    update.Set("/version.txt", updatetest::FaultServer::File("1.01\r\n"));
    update.Set("/Launcher.minisig", updatetest::FaultServer::File(ReadFile(root / "build101/Launcher.minisig")));
    folder = root / "my game";
    exe = Pack(folder, Config(StartUrl("client://loadgame|" + server.Url("/game.html")),
                              updateBlock + "updateKey=" + key.publicKey() + "\r\n"));
    oldBuild = ReadFile(exe);
  }
  std::vector<std::string> Downloads() const {
    std::vector<std::string> names;
    for (const std::string& name : updatetest::ListDir(folder))
      if (name.rfind(kDownloadPrefix, 0) == 0) names.push_back(name);
    return names;
  }

  updatetest::FaultServer update;
  updatetest::MinisignKey key;
  std::string newBuild, oldBuild, folder, exe;
};

// The player logs in while the new version is still coming: the game keeps
// running in this process, the download is given up and removed, and nothing
// is handed over; the next start updates.
TEST_F(LauncherSlowUpdateTest, GameStartedDuringTheDownloadIsNeverEnded) {
  // About 15 s for the whole executable: far longer than a login.
  const size_t piece = newBuild.size() / 150 + 1;
  update.Set("/Launcher", {.body = newBuild, .paceMs = 100, .paceBytes = piece});
  auto client = Start(exe, folder);
  ASSERT_TRUE(PageShown(15000));
  ASSERT_TRUE(WaitUntil([&] { return update.BodySent("/Launcher") > 0; }, 20000)) << "the download never started";

  e2e::Click(X(306 + 200), Y(206 + 150));
  ASSERT_TRUE(WaitUntil([&] {
    const auto windows = client->VisibleWindows();
    return windows.size() == 1 && e2e::WindowGeometry(windows[0]).width == ScreenWidth();
  }, 15000)) << client->Err();
  // The worker hangs up at once, long before the last piece.
  EXPECT_TRUE(WaitUntil([&] { return !update.Busy(); }, 5000)) << "the download went on under the game";
  EXPECT_LT(update.BodySent("/Launcher"), static_cast<std::int64_t>(newBuild.size()));
  EXPECT_TRUE(WaitUntil([&] { return client->Err().find("update: stopped before it ended") != std::string::npos; },
                        5000)) << client->Err();
  WaitUntil([] { return false; }, 1000);
  EXPECT_TRUE(client->Running()) << client->Err();
  EXPECT_EQ(client->VisibleWindows().size(), 1u);
  EXPECT_EQ(ReadFile(exe), oldBuild);
  EXPECT_EQ(updatetest::ListDir(folder), std::vector<std::string>{"Launcher"});
}

// Ended by SIGTERM, SIGINT or SIGHUP mid-download, the client removes the
// partial download and ends by that signal.
TEST_F(LauncherSlowUpdateTest, EndSignalsDuringTheDownloadLeaveNothing) {
  update.Set("/Launcher", {.body = "#", .announced = 100000000, .trickleMs = 100});
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Client client(exe, folder, home);
    ASSERT_TRUE(WaitUntil([&] { return !Downloads().empty(); }, 30000)) << client.Err();
    kill(client.pid(), sig);
    EXPECT_EQ(client.Wait(10000), 128 + sig) << client.Err();
    EXPECT_EQ(updatetest::ListDir(folder), std::vector<std::string>{"Launcher"});
    EXPECT_TRUE(WaitUntil([&] { return !update.Busy(); }, 5000));
  }
}

// A signed newer version that crashes at once is taken back by the
// hand-over: the old client runs again, says why it will not take that
// version, and does not fetch it again.
TEST_F(LauncherUpdateTest, VersionThatCrashesAtStartIsTakenBackAndRefused) {
  updatetest::WriteFile(nginx.www() + "/Launcher", updatetest::PackedSuccessor(updatetest::Successor::kCrashes, "1.01"));
  ASSERT_TRUE(key.Sign(nginx.www() + "/Launcher", false, "", "version:1.01"));
  Client client(exe, folder, home);
  EXPECT_EQ(client.Wait(30000), 0) << client.Err();  // handed over
  // The old client, started again by the hand-over, writes to the same error output.
  EXPECT_TRUE(WaitUntil([&] { return client.Err().find("did not start here before") != std::string::npos; }, 30000))
      << client.Err();
  EXPECT_EQ(ReadFile(exe), oldBuild);
  EXPECT_EQ(ReadFile(folder + "/Launcher_refused_update.txt"), "1.01\n");
  EXPECT_EQ(updatetest::ListDir(folder), (std::vector<std::string>{"Launcher", "Launcher_refused_update.txt"}));
  const std::string log = ReadFile(nginx.accessLog());
  EXPECT_EQ(log.find("GET /Launcher "), log.rfind("GET /Launcher ")) << log;
  // And it is the launcher that the player sees.
  EXPECT_TRUE(WaitUntil([&] { return !e2e::Capture("xdotool search --onlyvisible --name '测试启动器' 2>/dev/null").empty(); },
                        20000));
}

}  // namespace
