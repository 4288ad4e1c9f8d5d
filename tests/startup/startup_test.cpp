// The packed client started as a process under X, with its own HOME and
// working directory: start-up failures, leftovers, the desktop shortcut and
// the choice of the first window. Message boxes are answered with real key
// presses through xdotool.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "package/shortcut.h"
#include "tests/support/testsupport.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using testsupport::Capture;

struct ClientRun {
  std::optional<int> exitCode;  // the status of an exit of the client's own
  bool endedByTest = false;     // still running when its window showed, then killed by the test
  std::string out;
  std::string err;
  std::vector<std::string> boxCaptions;  // title of every window the process showed
  bool reachedWindows = false;           // a window titled `windowTitle` showed
  int windowWidth = 0;                   // the width of that window
};

// The title the demo configuration gives the launcher (and the game window).
const std::string kDemoTitle = "梦幻演示 微端";

// Starts `exe` in `cwd` with HOME=`home` and waits (bounded) for it to end.
// Each window it shows is answered with the Return key; a window titled
// `windowTitle` means start-up is complete and has opened its windows: the
// process is then killed, and only a kill that found it running counts as
// `endedByTest` (no exit status is claimed for it).
ClientRun RunClient(const std::string& exe, const std::string& cwd, const std::string& home,
                    const std::string& windowTitle = kDemoTitle) {
  TempDir io{"startup-io"};
  const std::string outPath = io / "out", errPath = io / "err";
  const pid_t pid = testsupport::StartClient(exe, cwd, home, outPath, errPath);
  ClientRun run;
  std::set<std::string> answered;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "client did not end within 30 s";
      break;
    }
    const std::string windows = Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
    size_t start = 0;
    while (start < windows.size()) {
      size_t end = windows.find('\n', start);
      if (end == std::string::npos) end = windows.size();
      const std::string id = windows.substr(start, end - start);
      start = end + 1;
      if (id.empty() || answered.count(id)) continue;
      std::string name = Capture("xdotool getwindowname " + id + " 2>/dev/null");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      if (name == windowTitle) {
        run.reachedWindows = true;
        const std::string geometry = Capture("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
        if (const size_t at = geometry.find("WIDTH="); at != std::string::npos) {
          run.windowWidth = std::atoi(geometry.c_str() + at + 6);
        }
        kill(pid, SIGKILL);
        break;
      }
      if (system(("xdotool windowfocus --sync " + id + " key Return 2>/dev/null").c_str()) == 0) {
        answered.insert(id);
        run.boxCaptions.push_back(name);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (run.reachedWindows && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
    run.endedByTest = true;
  } else {
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "start-up tests need an X display (scripts/test.sh starts Xvfb)";
    mkdir(home.c_str(), 0755);
    mkdir(work.c_str(), 0755);
  }
  // The client packed with `entries`, in `folder` (created), named `name`.
  std::string Packed(const std::vector<pack::ZipEntry>& entries, const std::string& folder, const std::string& name = "Launcher") {
    mkdir(folder.c_str(), 0755);
    const std::string exe = folder + "/" + name;
    testsupport::WritePacked(exe, ReadFile(testsupport::LauncherBinary()), entries);
    return exe;
  }
  std::vector<pack::ZipEntry> DemoWith(const std::string& cgText) {
    auto entries = testsupport::DemoSkinEntries();
    for (auto& e : entries)
      if (e.name == "config/cg.txt") e.data = cgText;
    return entries;
  }
  std::string Desktop() const { return home + "/Desktop"; }

  TempDir root{"startup"};
  const std::string home = root / "home";
  const std::string work = root / "work";
};

TEST_F(StartupTest, PackedDemoWritesShortcutAndOpensLauncher) {
  // Packed by the operators' tool, exactly as the README says.
  const std::string folder = root / "game dir";
  mkdir(folder.c_str(), 0755);
  const std::string clientpack = testsupport::LauncherBinary().substr(0, testsupport::LauncherBinary().rfind('/')) + "/clientpack";
  const std::string command = "'" + clientpack + "' pack '" + testsupport::SourceDir() + "/demo/skin' -o '" + folder + "/Launcher' >/dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  const std::string exe = folder + "/Launcher";

  ClientRun run = RunClient(exe, folder, home);
  EXPECT_TRUE(run.endedByTest) << run.err;
  EXPECT_TRUE(run.reachedWindows);
  EXPECT_TRUE(run.boxCaptions.empty());
  std::string target;
  ASSERT_TRUE(shortcut::ReadShortcutTarget(Desktop() + "/Launcher.desktop", target));
  EXPECT_EQ(target, exe);
  // The desktop shows the game's title and its logo, kept in the client's data folder.
  g_autoptr(GKeyFile) entry = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(entry, (Desktop() + "/Launcher.desktop").c_str(), G_KEY_FILE_NONE, nullptr));
  g_autofree gchar* name = g_key_file_get_locale_string(entry, "Desktop Entry", "Name", nullptr, nullptr);
  EXPECT_STREQ(name, kDemoTitle.c_str());
  g_autofree gchar* icon = g_key_file_get_string(entry, "Desktop Entry", "Icon", nullptr);
  ASSERT_NE(icon, nullptr);
  g_autofree gchar* dataFolder = g_build_filename(g_get_user_data_dir(), "Launcher", nullptr);
  EXPECT_EQ(std::string(icon).rfind(std::string(dataFolder) + "/", 0), 0u) << icon;
  EXPECT_EQ(ReadFile(icon), ReadFile(testsupport::SourceDir() + "/demo/skin/config/logo.png"));
  g_autoptr(GdkPixbuf) picture = gdk_pixbuf_new_from_file(icon, nullptr);
  EXPECT_NE(picture, nullptr) << "the desktop cannot read the icon";

  // Renamed by the user, it still counts: no second shortcut.
  ASSERT_EQ(rename((Desktop() + "/Launcher.desktop").c_str(), (Desktop() + "/My game.desktop").c_str()), 0);
  run = RunClient(exe, folder, home);
  EXPECT_TRUE(run.reachedWindows) << run.err;
  EXPECT_FALSE(Exists(Desktop() + "/Launcher.desktop"));
}

TEST_F(StartupTest, ShortcutOfTheSameNameToAnotherCopyIsKeptAndThisCopyGetsItsOwn) {
  const std::string exe = Packed(testsupport::DemoSkinEntries(), root / "copy2", "Game.bin");
  ASSERT_TRUE(shortcut::CreateShortcut(root / "copy1/Game.bin", Desktop() + "/Game.desktop", nullptr));
  const std::string users = ReadFile(Desktop() + "/Game.desktop");
  ClientRun run = RunClient(exe, work, home);
  EXPECT_TRUE(run.reachedWindows) << run.err;
  EXPECT_EQ(ReadFile(Desktop() + "/Game.desktop"), users);
  std::string target;
  ASSERT_TRUE(shortcut::ReadShortcutTarget(Desktop() + "/Game-2.desktop", target));
  EXPECT_EQ(target, exe);
}

TEST_F(StartupTest, StartedFromTheDesktopFolderMakesNoShortcut) {
  const std::string exe = Packed(testsupport::DemoSkinEntries(), Desktop());
  ClientRun run = RunClient(exe, Desktop(), home);
  EXPECT_TRUE(run.reachedWindows) << run.err;
  EXPECT_FALSE(Exists(Desktop() + "/Launcher.desktop"));
}

TEST_F(StartupTest, FirstUrlLongerThanTwoBytesOpensTheGameWindowDirectly) {
  std::string cg = ReadFile(testsupport::SourceDir() + "/demo/skin/config/cg.txt");
  const std::string key = "firstUrl=";
  const size_t at = cg.find(key);
  ASSERT_NE(at, std::string::npos);
  // "abc" opens the game window at once, as wide as the screen (no panels
  // here); shorter values show the launcher picture.
  for (const char* firstUrl : {"abc", "ab", ""}) {
    std::string text = cg;
    text.insert(at + key.size(), firstUrl);
    const std::string exe = Packed(DemoWith(text), root / "first");
    ClientRun run = RunClient(exe, work, home);
    EXPECT_TRUE(run.endedByTest) << run.err;
    const bool game = std::string(firstUrl).size() > 2;
    EXPECT_TRUE(run.reachedWindows) << firstUrl;
    const int screenWidth = std::atoi(Capture("xdotool getdisplaygeometry").c_str());
    // The game window spans the screen; the launcher is its picture's size.
    EXPECT_EQ(run.windowWidth == screenWidth, game) << firstUrl << ": " << run.windowWidth;
  }
}

TEST_F(StartupTest, LeftoversInTheWorkingDirectoryGoEvenWhenStartUpFails) {
  const std::string folder = root / "exe dir";
  mkdir(folder.c_str(), 0755);
  const std::string exe = folder + "/Launcher";
  WriteFile(exe, ReadFile(testsupport::LauncherBinary()), 0755);  // nothing appended
  // The hand-over's two names, and a download the update never finished.
  const std::vector<std::string> leftovers = {"Launcher_back_up.exe", "Launcher_update.bat",
                                              "Launcher_download.-12345.MyGame"};
  for (const std::string& dir : {work, folder}) {
    for (const std::string& name : leftovers) WriteFile(dir + "/" + name, "left");
  }
  WriteFile(work + "/12345.MyGame", "not the client's");
  ClientRun run = RunClient(exe, work, home);
  ASSERT_TRUE(run.exitCode.has_value());
  EXPECT_NE(*run.exitCode, 0);
  for (const std::string& name : leftovers) {
    EXPECT_FALSE(Exists(work + "/" + name)) << name;
    EXPECT_TRUE(Exists(folder + "/" + name)) << name;
  }
  EXPECT_TRUE(Exists(work + "/12345.MyGame"));
}

TEST_F(StartupTest, WithoutADisplayItSaysSoExitsNonZeroAndWritesNothing) {
  const std::string exe = Packed(testsupport::DemoSkinEntries(), root / "game");
  WriteFile(work + "/Launcher_update.bat", "left");
  const struct {
    std::optional<std::string> display;
    const char* message;
  } cases[] = {
      {std::nullopt, "启动失败: no X display: DISPLAY is not set\n"},
      {":9999", "启动失败: no X display: cannot open the display \":9999\"\n"},  // no X server has it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display.value_or("unset"));
    TempDir io{"startup-io"};
    const pid_t pid = testsupport::StartClient(
        exe, work, home, io / "out", io / "err",
        {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", std::nullopt}, {"XDG_DATA_HOME", home + "/data"},
         {"XDG_CACHE_HOME", home + "/cache"}});
    ASSERT_GT(pid, 0);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "client did not end within 30 s";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string err = ReadFile(io / "err");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(err, c.message);
    EXPECT_FALSE(Exists(Desktop()));
    EXPECT_FALSE(Exists(home + "/data"));
    EXPECT_FALSE(Exists(home + "/cache"));
    EXPECT_TRUE(Exists(work + "/Launcher_update.bat"));
  }
}

TEST_F(StartupTest, EveryStartUpFailureIsShownReportedAndExitsNonZero) {
  auto withoutMain = testsupport::DemoSkinEntries();
  std::erase_if(withoutMain, [](const pack::ZipEntry& e) { return e.name == "config/main1.png"; });
  auto withoutText = testsupport::DemoSkinEntries();
  std::erase_if(withoutText, [](const pack::ZipEntry& e) { return e.name == "config/cg.txt"; });

  const std::string bare = root / "bare";
  WriteFile(bare, ReadFile(testsupport::LauncherBinary()), 0755);
  const std::string garbage = root / "garbage";
  WriteFile(garbage, ReadFile(testsupport::LauncherBinary()) + std::string(2000, 'G'), 0755);

  const struct {
    std::string exe;
    const char* message;  // nullptr: silent, no box
  } cases[] = {
      {bare, "没有附加配置文件,请打包配置文件"},
      {garbage, "OpenZip失败"},
      {Packed(withoutText, root / "notext"), "读取ini文件失败"},
      {Packed(withoutMain, root / "nomain"), "读取图片失败"},
      {Packed(DemoWith("[global]\r\nlinkCount=0\r\n"), root / "nolink"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    ClientRun run = RunClient(c.exe, work, home);
    ASSERT_TRUE(run.exitCode.has_value());
    EXPECT_NE(*run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("启动失败"), std::string::npos) << run.err;
    if (c.message) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(run.boxCaptions, std::vector<std::string>{"启动失败"});
    } else {
      EXPECT_TRUE(run.boxCaptions.empty());
    }
    // Failures stop before the shortcut.
    EXPECT_FALSE(Exists(Desktop()));
  }
}

TEST_F(StartupTest, PackingToolChecksItsInputAndRepacks) {
  const std::string clientpack = testsupport::LauncherBinary().substr(0, testsupport::LauncherBinary().rfind('/')) + "/clientpack";
  auto run = [&](const std::string& args) {
    return system(("'" + clientpack + "' " + args + " >" + root / "pack.out" + " 2>&1").c_str());
  };
  EXPECT_NE(run("pack '" + root / "missing" + "' -o '" + root / "out" + "'"), 0);
  EXPECT_NE(ReadFile(root / "pack.out").find("no such folder"), std::string::npos);
  mkdir((root / "skin").c_str(), 0755);
  mkdir((root / "skin/config").c_str(), 0755);
  EXPECT_NE(run("pack '" + root / "skin" + "' -o '" + root / "out" + "'"), 0);
  EXPECT_NE(ReadFile(root / "pack.out").find("config/cg.txt"), std::string::npos);
  EXPECT_FALSE(Exists(root / "out"));

  // A skin that lint refuses (no pictures): --force packs it all the same.
  WriteFile(root / "skin/config/cg.txt", "[global]\r\nlinkCount=1\r\n");
  mkdir((root / "skin/config/sub").c_str(), 0755);
  WriteFile(root / "skin/config/sub/a.png", "x");
  EXPECT_NE(run("pack '" + root / "skin" + "' -o '" + root / "out" + "'"), 0);
  EXPECT_NE(ReadFile(root / "pack.out").find("error: config/main1.png"), std::string::npos);
  ASSERT_EQ(run("pack '" + root / "skin" + "' -o '" + root / "out" + "' --force"), 0);
  EXPECT_EQ(access((root / "out").c_str(), X_OK), 0);
  // Packing the packed client again replaces its package instead of stacking a second one.
  WriteFile(root / "skin/config/cg.txt", "[global]\r\nlinkCount=2\r\n");
  ASSERT_EQ(run("pack '" + root / "skin" + "' -o '" + root / "out2" + "' --client '" + root / "out" + "' --force"), 0);
  EXPECT_EQ(ReadFile(root / "out2").size(), ReadFile(root / "out").size());
  ASSERT_EQ(run("list '" + root / "out2" + "'"), 0);
  EXPECT_EQ(ReadFile(root / "pack.out"), "23\tconfig/cg.txt\n1\tconfig/sub/a.png\n");
  EXPECT_NE(run("list '" + testsupport::LauncherBinary() + "'"), 0);
}

}  // namespace
