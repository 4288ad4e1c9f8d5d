// The packed client's game window end to end, as a player meets it on an X
// desktop: with and without a tray host and a window manager, driven with
// real keys and clicks, checked through X's view of its windows and the
// screen's pixels.
#include <dirent.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "tests/launcher/clientprocess.h"
#include "desktop.h"
#include "tests/browser/testserver.h"
#include "tests/support/testsupport.h"

using desktop::Frame;
using desktop::Viewable;
using e2e::Client;
using e2e::WaitUntil;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

constexpr unsigned kPage = 0xC828A0;   // the game page's background
constexpr unsigned kNewPage = 0x28C850;  // the page of a new build
constexpr unsigned kPanel = 0x20C040;  // trayer's tint
constexpr char kTitle[] = "梦幻演示 微端";  // the demo skin's title
constexpr char kExeName[] = "DemoGame";  // the close question's caption

std::string Hex(unsigned rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return text;
}

std::string Describe(const e2e::Geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
         std::to_string(g.y);
}

bool Same(const e2e::Geometry& a, const e2e::Geometry& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class GameE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
    ASSERT_TRUE(server.Start());
    server.AddFile("/game.html", "<!DOCTYPE html><html><body style='margin:0;background:rgb(200,40,160)'></body></html>");
    mkdir(home.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    GdkWindow* rootWindow = gdk_get_default_root_window();
    screen = {0, 0, gdk_window_get_width(rootWindow), gdk_window_get_height(rootWindow)};
    Pack(exe, server.Url("/game.html"));
  }

  // The demo skin opening `url` straight away, packed at `path`.
  static void Pack(const std::string& path, const std::string& url) {
    auto entries = testsupport::DemoSkinEntries();
    for (auto& e : entries) {
      if (e.name != "config/cg.txt") continue;
      const auto at = e.data.find("firstUrl=\r\n");
      ASSERT_NE(at, std::string::npos);
      e.data.insert(at + 9, url);
    }
    testsupport::WritePacked(path, ReadFile(testsupport::LauncherBinary()), entries);
  }

  // Starts the client in `cwd` (the executable's folder by default) and
  // returns its game window once the page shows in it.
  unsigned long Start(const std::string& cwd = "") {
    // The pointer rests over the page, away from buttons and their tips.
    e2e::Run("xdotool mousemove " + std::to_string(screen.width / 2) + " " + std::to_string(screen.height / 2));
    client = std::make_unique<Client>(exe, cwd.empty() ? folder : cwd, home);
    unsigned long found = 0;
    WaitUntil([&] {
      for (unsigned long w : client->VisibleWindows())
        if (e2e::WindowName(w) == kTitle) found = w;
      return found != 0 && PageShown(found);
    }, 20000);
    EXPECT_NE(found, 0u) << client->Err();
    return found;
  }

  // The page's colour in the middle of the window.
  static bool PageShown(unsigned long window, unsigned colour = kPage) {
    const e2e::Geometry g = Frame(window);
    return e2e::ScreenPixelIs(g.x + g.width / 2, g.y + g.height / 2, colour);
  }

  // The close question: a dialog captioned with the executable's name (tips
  // and the tray icon are named after the program too).
  unsigned long Question() {
    unsigned long box = 0;
    WaitUntil([&] {
      for (unsigned long w : client->VisibleWindows())
        if (e2e::WindowName(w) == kExeName && desktop::IsDialog(w)) box = w;
      return box != 0;
    }, 10000);
    return box;
  }
  // Return takes the default answer, Cancel; alt+O the OK button.
  static void Answer(unsigned long box, bool ok) { desktop::KeysTo(box, ok ? "alt+o" : "Return"); }

  // The middle of the close button: page colour when the title bar is not painted.
  static unsigned CloseButtonPixel(unsigned long window) {
    const e2e::Geometry g = Frame(window);
    return e2e::ScreenPixel(g.x + g.width - 32 + 14, g.y + 1 + 13);
  }

  // Clicks a title-bar button by its configured x (from the window's right edge).
  static void ClickButton(unsigned long window, int configuredX) {
    const e2e::Geometry g = Frame(window);
    e2e::Click(g.x + g.width + configuredX + 14, g.y + 1 + 13);
  }

  // The client's icons embedded in trayer's panel.
  std::vector<unsigned long> Icons() const {
    const auto tray = desktop::Subtree(trayer->panel());
    std::vector<unsigned long> icons;
    for (unsigned long w : client->VisibleWindows())
      if (std::find(tray.begin(), tray.end(), w) != tray.end()) icons.push_back(w);
    return icons;
  }
  // Hidden: the game window is unmapped and nothing of the process shows
  // outside the tray but pop-ups (the icon's tip).
  bool HiddenBehindOneIcon() const {
    if (Viewable(window) || Icons().size() != 1) return false;
    const auto tray = desktop::Subtree(trayer->panel());
    for (unsigned long w : client->VisibleWindows())
      if (std::find(tray.begin(), tray.end(), w) == tray.end() && !desktop::OverrideRedirect(w)) return false;
    return true;
  }
  // F9, and the window hides behind the one icon.
  void BossKey() {
    desktop::KeysTo(window, "F9");
    ASSERT_TRUE(WaitUntil([&] { return HiddenBehindOneIcon(); }, 5000))
        << "viewable " << Viewable(window) << ", icons " << Icons().size();
  }
  // Clicks the icon with `button`, `times` in a row.
  void ClickIcon(int button, int times = 1) {
    const auto icons = Icons();
    ASSERT_EQ(icons.size(), 1u);
    const e2e::Geometry g = Frame(icons[0]);
    e2e::Click(g.x + g.width / 2, g.y + g.height / 2, button, times);
  }
  fw::Point IconMiddle() const {
    const auto icons = Icons();
    if (icons.empty()) return {-1, -1};
    const e2e::Geometry g = Frame(icons[0]);
    return {g.x + g.width / 2, g.y + g.height / 2};
  }
  // Right click on the icon; returns the menu that opens.
  unsigned long TrayMenu() {
    const fw::Point at = IconMiddle();
    ClickIcon(3);
    // The menu opens at the pointer; the icon's tip never covers the pointer.
    unsigned long menu = 0;
    WaitUntil([&] {
      for (unsigned long w : client->VisibleWindows()) {
        const e2e::Geometry g = Frame(w);
        if (desktop::OverrideRedirect(w) && g.x <= at.x && at.x < g.x + g.width && g.y <= at.y && at.y < g.y + g.height)
          menu = w;
      }
      return menu != 0;
    }, 5000);
    EXPECT_NE(menu, 0u) << "no menu at the icon";
    return menu;
  }
  // The menu's one entry; returns the close question.
  unsigned long CloseFromTrayMenu() {
    const unsigned long menu = TrayMenu();
    if (!menu) return 0;
    const e2e::Geometry g = Frame(menu);
    e2e::Click(g.x + g.width / 2, g.y + g.height / 2);
    return Question();
  }
  bool ShownWithoutIcon() const { return Viewable(window) && Icons().empty(); }

  void TearDown() override {
    client.reset();  // before the tray host
    trayer.reset();
  }

  TestServer server;
  TempDir root{"game-e2e"};
  const std::string home = root / "home";
  const std::string folder = root / "game";
  const std::string exe = folder + "/" + kExeName;
  e2e::Geometry screen;
  std::unique_ptr<Client> client;
  unsigned long window = 0;  // the game window
  std::unique_ptr<desktop::Trayer> trayer;
};

// ---- boss key behind a tray icon ---------------------------------------------

class TrayE2ETest : public GameE2ETest {
 protected:
  void SetUp() override {
    GameE2ETest::SetUp();
    if (HasFatalFailure()) return;
    trayer = std::make_unique<desktop::Trayer>(kPanel);
    ASSERT_TRUE(trayer->ready()) << "trayer is not ready: " << trayer->seen();
    window = Start();
    ASSERT_NE(window, 0u);
  }
};

TEST_F(TrayE2ETest, BossKeyHidesBehindOneIconThatClicksBringBack) {
  BossKey();
  const unsigned long icon = Icons().at(0);

  ClickIcon(1);
  EXPECT_TRUE(WaitUntil([&] { return Viewable(window) && PageShown(window); }, 5000));
  EXPECT_EQ(Icons(), std::vector<unsigned long>{icon}) << "the icon stays while the window shows";

  BossKey();  // again: still one icon, not a second one
  EXPECT_EQ(Icons(), std::vector<unsigned long>{icon});

  ClickIcon(1, 2);
  EXPECT_TRUE(WaitUntil([&] { return Viewable(window) && PageShown(window); }, 5000));
  EXPECT_EQ(Icons().size(), 1u);
  EXPECT_TRUE(client->Running());
}

TEST_F(TrayE2ETest, TrayMenuAsksToCloseEscapeAndCancelShowTheWindowOkEnds) {
  // Dismissed without a choice: the window comes back, the icon goes.
  BossKey();
  ASSERT_NE(TrayMenu(), 0u);
  e2e::Keys("Escape");
  EXPECT_TRUE(WaitUntil([&] { return ShownWithoutIcon(); }, 5000))
      << "viewable " << Viewable(window) << ", icons " << Icons().size();
  EXPECT_TRUE(client->Running());

  BossKey();
  unsigned long box = CloseFromTrayMenu();
  ASSERT_NE(box, 0u) << "no close question captioned " << kExeName;
  Answer(box, false);
  EXPECT_TRUE(WaitUntil([&] { return ShownWithoutIcon(); }, 5000))
      << "viewable " << Viewable(window) << ", icons " << Icons().size();
  EXPECT_TRUE(WaitUntil([&] { return PageShown(window); }, 3000)) << "the page does not show again";
  EXPECT_TRUE(client->Running());

  BossKey();  // a fresh icon
  box = CloseFromTrayMenu();
  ASSERT_NE(box, 0u);
  Answer(box, true);
  EXPECT_EQ(client->Wait(10000), 0) << client->Err();
}

// ---- no tray host, no window manager -------------------------------------------

TEST_F(GameE2ETest, BossKeyWithNoTrayHostNorWindowManagerKeepsTheWindow) {
  ASSERT_FALSE(desktop::TrayHostPresent());
  ASSERT_TRUE(desktop::WorkArea().empty()) << "a window manager runs";
  window = Start();
  ASSERT_NE(window, 0u);
  desktop::KeysTo(window, "F9");
  // The close button answers only if the window is still there after F9.
  ClickButton(window, -32);
  const unsigned long box = Question();
  ASSERT_NE(box, 0u) << "the window is gone after F9";
  Answer(box, false);
  EXPECT_TRUE(WaitUntil([&] { return client->VisibleWindows() == std::vector<unsigned long>{window}; }, 5000));
  EXPECT_TRUE(Viewable(window));
  EXPECT_TRUE(WaitUntil([&] { return PageShown(window); }, 3000)) << "the page does not show again";
  EXPECT_TRUE(client->Running());
}

// ---- under a window manager with a panel ------------------------------------------

class WindowManagerE2ETest : public GameE2ETest {
 protected:
  void SetUp() override {
    GameE2ETest::SetUp();
    if (HasFatalFailure()) return;
    wm = std::make_unique<desktop::Openbox>(root / "wmhome");
    ASSERT_TRUE(wm->ready()) << "openbox did not start";
  }
  void TearDown() override {
    GameE2ETest::TearDown();
    wm.reset();
  }
  // The panel along the bottom; the work area leaves it out.
  void StartPanel() {
    trayer = std::make_unique<desktop::Trayer>(kPanel);
    ASSERT_TRUE(trayer->ready()) << "trayer is not ready: " << trayer->seen();
    ASSERT_TRUE(WaitUntil([&] {
      const auto area = desktop::WorkArea();
      return area.size() == 4 && area[3] < screen.height;
    }, 5000)) << "no strut in the work area";
    const auto area = desktop::WorkArea();
    workArea = {area[0], area[1], area[2], area[3]};
    panelPoint = {40, (workArea.y + workArea.height + screen.height) / 2};
    ASSERT_TRUE(WaitUntil([&] { return e2e::ScreenPixelIs(panelPoint.x, panelPoint.y, kPanel, 40); }, 5000));
    panelColour = e2e::ScreenPixel(panelPoint.x, panelPoint.y);
  }
  bool Iconified() const { return !Viewable(window) && desktop::WmState(window) == "Iconic"; }
  bool BackOnWorkArea() const {
    return Viewable(window) && desktop::WmState(window) == "Normal" && Same(Frame(window), workArea);
  }

  std::unique_ptr<desktop::Openbox> wm;
  e2e::Geometry workArea;
  fw::Point panelPoint;
  unsigned panelColour = 0;
};

TEST_F(WindowManagerE2ETest, StartsOnTheWorkAreaAndFullScreenCoversThePanel) {
  StartPanel();
  if (HasFatalFailure()) return;
  window = Start();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitUntil([&] { return Same(Frame(window), workArea); }, 5000))
      << Describe(Frame(window)) << " on work area " << Describe(workArea);
  EXPECT_EQ(desktop::NetWmState(window).find("MAXIMIZED"), std::string::npos) << "maximized by the window manager";
  EXPECT_TRUE(e2e::ScreenPixelIs(panelPoint.x, panelPoint.y, panelColour)) << Hex(e2e::ScreenPixel(panelPoint.x, panelPoint.y));
  if (const char* dir = getenv("GAME_E2E_SHOTS")) e2e::SaveScreen(std::string(dir) + "/game-work-area.png");
  const unsigned titleBar = CloseButtonPixel(window);
  ASSERT_FALSE(e2e::ScreenPixelIs(screen.width - 32 + 14, 14, kPage)) << "no close button painted";

  // Full screen: the whole monitor, the page where the panel and the title bar's buttons were.
  desktop::KeysTo(window, "F11");
  EXPECT_TRUE(WaitUntil([&] {
    return Same(Frame(window), screen) && e2e::ScreenPixelIs(panelPoint.x, panelPoint.y, kPage) &&
           e2e::ScreenPixelIs(screen.width - 32 + 14, 14, kPage);
  }, 5000)) << Describe(Frame(window)) << ", panel pixel " << Hex(e2e::ScreenPixel(panelPoint.x, panelPoint.y))
            << ", close button pixel " << Hex(e2e::ScreenPixel(screen.width - 18, 14));
  EXPECT_NE(desktop::NetWmState(window).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
  if (const char* dir = getenv("GAME_E2E_SHOTS")) e2e::SaveScreen(std::string(dir) + "/game-full-screen.png");

  desktop::KeysTo(window, "F11");
  EXPECT_TRUE(WaitUntil([&] {
    return Same(Frame(window), workArea) && e2e::ScreenPixelIs(panelPoint.x, panelPoint.y, panelColour);
  }, 5000)) << Describe(Frame(window)) << ", panel pixel " << Hex(e2e::ScreenPixel(panelPoint.x, panelPoint.y));
  EXPECT_EQ(desktop::NetWmState(window).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return PageShown(window); }, 3000)) << "the page does not show again";
  EXPECT_TRUE(WaitUntil([&] { return CloseButtonPixel(window) == titleBar; }, 3000)) << "title bar not back";
}

TEST_F(WindowManagerE2ETest, MinimiseButtonIconifiesAndActivationBringsItBack) {
  StartPanel();
  if (HasFatalFailure()) return;
  window = Start();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitUntil([&] { return BackOnWorkArea(); }, 5000));
  const unsigned titleBar = CloseButtonPixel(window);
  ClickButton(window, -88);
  EXPECT_TRUE(WaitUntil([&] { return Iconified(); }, 5000)) << desktop::WmState(window);
  e2e::Run("xdotool windowactivate --sync " + std::to_string(window));
  EXPECT_TRUE(WaitUntil([&] {
    return BackOnWorkArea() && PageShown(window) && CloseButtonPixel(window) == titleBar;
  }, 5000)) << desktop::WmState(window) << " " << Describe(Frame(window)) << " " << Hex(CloseButtonPixel(window));
  EXPECT_TRUE(client->Running());
}

TEST_F(WindowManagerE2ETest, BossKeyWithoutTrayHostMinimises) {
  ASSERT_FALSE(desktop::TrayHostPresent());
  const auto area = desktop::WorkArea();
  workArea = {area[0], area[1], area[2], area[3]};
  window = Start();
  ASSERT_NE(window, 0u);
  desktop::KeysTo(window, "F9");
  EXPECT_TRUE(WaitUntil([&] { return Iconified(); }, 5000)) << desktop::WmState(window);
  e2e::Run("xdotool windowactivate --sync " + std::to_string(window));
  EXPECT_TRUE(WaitUntil([&] { return BackOnWorkArea() && PageShown(window); }, 5000))
      << desktop::WmState(window) << " " << Describe(Frame(window));
}

TEST_F(WindowManagerE2ETest, BossKeyWithTrayHostHidesBehindTheIconThatBringsItBackOnTheWorkArea) {
  StartPanel();
  if (HasFatalFailure()) return;
  window = Start();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitUntil([&] { return BackOnWorkArea(); }, 5000));
  BossKey();
  EXPECT_NE(desktop::WmState(window), "Iconic") << "minimised although a tray host runs";
  ClickIcon(1);
  EXPECT_TRUE(WaitUntil([&] { return BackOnWorkArea() && PageShown(window); }, 5000))
      << desktop::WmState(window) << " " << Describe(Frame(window));
  EXPECT_EQ(Icons().size(), 1u);
}

// ---- closing and re-login --------------------------------------------------------

TEST_F(GameE2ETest, CloseButtonAsksCancelKeepsTheGameOkEndsIt) {
  window = Start();
  ASSERT_NE(window, 0u);
  ClickButton(window, -32);
  unsigned long box = Question();
  ASSERT_NE(box, 0u) << "no close question captioned " << kExeName;
  Answer(box, false);
  EXPECT_TRUE(WaitUntil([&] { return client->VisibleWindows() == std::vector<unsigned long>{window}; }, 5000));
  WaitUntil([] { return false; }, 300);
  EXPECT_TRUE(client->Running());
  EXPECT_TRUE(WaitUntil([&] { return PageShown(window); }, 3000)) << "the page does not show again";

  ClickButton(window, -32);
  box = Question();
  ASSERT_NE(box, 0u);
  Answer(box, true);
  EXPECT_EQ(client->Wait(10000), 0) << client->Err();
}

// Direct children of this process; with the test as subreaper, processes
// whose parent ended are among them.
std::vector<pid_t> Children() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid()) pids.push_back(pid);
  }
  if (proc) closedir(proc);
  return pids;
}

std::string Link(const std::string& path) {
  char target[PATH_MAX] = {};
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, std::size_t(n)) : "";
}

// Takes the orphans of the restarted client as this process's children and
// ends every one of them by its PID at the end of the test; `own` is the
// client the fixture started and ends itself.
struct AdoptedProcesses {
  pid_t own = 0;
  AdoptedProcesses() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~AdoptedProcesses() {
    const auto adopted = [this] {
      auto pids = Children();
      pids.erase(std::remove(pids.begin(), pids.end(), own), pids.end());
      return pids;
    };
    for (pid_t pid : adopted()) kill(pid, SIGTERM);
    const auto gone = [&] {
      for (pid_t pid : adopted())
        if (waitpid(pid, nullptr, WNOHANG) == 0) return false;
      return true;
    };
    if (!WaitUntil(gone, 3000)) {
      for (pid_t pid : adopted()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
};

TEST_F(GameE2ETest, ReloginAsksCancelKeepsTheGameOkStartsItAgainAndEnds) {
  AdoptedProcesses adopted;
  // Another working directory than the executable's folder: the new process keeps it.
  const std::string cwd = root / "play";
  mkdir(cwd.c_str(), 0755);
  window = Start(cwd);
  const pid_t first = adopted.own = client->pid();
  ASSERT_NE(window, 0u);
  char real[PATH_MAX] = {};
  ASSERT_TRUE(realpath(exe.c_str(), real));
  const auto successor = [&] {
    for (pid_t pid : Children())
      if (pid != first && Link("/proc/" + std::to_string(pid) + "/exe") == real) return pid;
    return pid_t(0);
  };

  desktop::KeysTo(window, "F5");
  unsigned long box = Question();
  ASSERT_NE(box, 0u) << "no close question captioned " << kExeName;
  Answer(box, false);
  EXPECT_TRUE(WaitUntil([&] { return client->VisibleWindows() == std::vector<unsigned long>{window}; }, 5000));
  WaitUntil([] { return false; }, 500);
  EXPECT_TRUE(client->Running());
  EXPECT_EQ(successor(), 0) << "started again although the question was cancelled";

  desktop::KeysTo(window, "F5");
  box = Question();
  ASSERT_NE(box, 0u);
  Answer(box, true);
  EXPECT_EQ(client->Wait(10000), 0) << client->Err();

  pid_t next = 0;
  ASSERT_TRUE(WaitUntil([&] { return (next = successor()) != 0; }, 10000)) << "no new process of " << real;
  char realCwd[PATH_MAX] = {};
  ASSERT_TRUE(realpath(cwd.c_str(), realCwd));
  EXPECT_EQ(Link("/proc/" + std::to_string(next) + "/cwd"), realCwd);
  EXPECT_EQ(ReadFile("/proc/" + std::to_string(next) + "/cmdline"), std::string(real) + '\0') << "arguments given";

  unsigned long again = 0;
  EXPECT_TRUE(WaitUntil([&] {
    for (unsigned long w : desktop::VisibleWindowsOf(next))
      if (e2e::WindowName(w) == kTitle && PageShown(w)) again = w;
    return again != 0;
  }, 20000)) << "the new process shows no game window";
}

TEST_F(GameE2ETest, ReloginAfterTheFileWasReplacedStartsTheNewBuildByItsPath) {
  AdoptedProcesses adopted;
  window = Start();
  const pid_t first = adopted.own = client->pid();
  ASSERT_NE(window, 0u);
  // Another copy's update renames a new build over the file, as its hand-over does.
  server.AddFile("/new.html", "<!DOCTYPE html><html><body style='margin:0;background:rgb(40,200,80)'></body></html>");
  Pack(folder + "/DemoGame.new", server.Url("/new.html"));
  ASSERT_EQ(rename((folder + "/DemoGame.new").c_str(), exe.c_str()), 0);
  char real[PATH_MAX] = {};
  ASSERT_TRUE(realpath(exe.c_str(), real));
  ASSERT_NE(Link("/proc/" + std::to_string(first) + "/exe"), real) << "the running file is no longer at the path";

  desktop::KeysTo(window, "F5");
  const unsigned long box = Question();
  ASSERT_NE(box, 0u) << "no close question captioned " << kExeName;
  Answer(box, true);
  EXPECT_EQ(client->Wait(10000), 0) << client->Err();

  pid_t next = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (pid_t pid : Children())
      if (pid != first && Link("/proc/" + std::to_string(pid) + "/exe") == real) next = pid;
    return next != 0;
  }, 10000)) << "no new process of " << real << "\n" << client->Err();
  EXPECT_TRUE(WaitUntil([&] {
    for (unsigned long w : desktop::VisibleWindowsOf(next))
      if (e2e::WindowName(w) == kTitle && PageShown(w, kNewPage)) return true;
    return false;
  }, 40000)) << "the new build shows no game window on its page\n" << client->Err();  // the new build writes there too
}

}  // namespace
