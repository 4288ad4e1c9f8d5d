// Desktop shortcuts as files: naming, writing, reading back the target, and
// finding an existing one.
#include <gtest/gtest.h>

#include "app/shortcut.h"
#include "tests/support/testsupport.h"

using testsupport::TempDir;

namespace {

TEST(ShortcutTest, BaseNameDropsTheLastExtensionOnly) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {{"/opt/game/Launcher.exe", "Launcher"}, {"/opt/game/Launcher", "Launcher"},
               {"/opt/g.d/Game", "Game"},               {"/x/archive.tar.gz", "archive.tar"},
               {"/x/.hidden", ""},                      {"plain.bin", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(shortcut::BaseName(c.path), c.base) << c.path;
}

TEST(ShortcutTest, TargetSurvivesAnyCharacterInThePath) {
  TempDir dir{"shortcut"};
  const std::string targets[] = {
      "/opt/game/Launcher",
      "/opt/my games/Launcher",
      "/tmp/it's \"quoted\"/Launcher",
      "/tmp/$HOME `id`; rm -rf x/Launcher",
      "/tmp/back\\slash/100% sure/Launcher",
      "/tmp/游戏/微端",
      "/tmp/tab\there/new\nline",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const std::string file = dir / "s.desktop";
    ASSERT_TRUE(shortcut::CreateShortcut(target, file, nullptr));
    std::string read;
    ASSERT_TRUE(shortcut::ReadShortcutTarget(file, read));
    EXPECT_EQ(read, target);
  }
}

TEST(ShortcutTest, WrittenFileIsAnExecutableLauncherEntry) {
  TempDir dir{"shortcut"};
  const std::string file = dir / "Desktop/Launcher.desktop";  // folder does not exist yet
  testsupport::WriteFile(dir / "old", "x");
  ASSERT_TRUE(shortcut::CreateShortcut("/opt/my games/Launcher", file, nullptr));
  const std::string text = testsupport::ReadFile(file);
  EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos);
  EXPECT_NE(text.find("Type=Application"), std::string::npos);
  EXPECT_NE(text.find("Exec=\"/opt/my games/Launcher\""), std::string::npos);
  EXPECT_NE(text.find("Path=/opt/my games"), std::string::npos);
  EXPECT_EQ(access(file.c_str(), X_OK), 0);
  // Overwrites a file of the same name.
  ASSERT_TRUE(shortcut::CreateShortcut("/other/Launcher", file, nullptr));
  std::string read;
  ASSERT_TRUE(shortcut::ReadShortcutTarget(file, read));
  EXPECT_EQ(read, "/other/Launcher");
}

TEST(ShortcutTest, FindsAShortcutOfAnyNameThatTargetsTheExecutable) {
  TempDir dir{"shortcut"};
  const std::string exe = "/opt/game/Launcher";
  EXPECT_FALSE(shortcut::HasDesktopShortcut(exe.c_str(), dir.path().c_str()));
  ASSERT_TRUE(shortcut::CreateShortcut("/opt/copy/Launcher", dir / "Launcher.desktop", nullptr));
  ASSERT_TRUE(shortcut::CreateShortcut(exe, dir / "My Game.txt", nullptr));  // not a .desktop file
  testsupport::WriteFile(dir / "broken.desktop", "not a key file\n");
  EXPECT_FALSE(shortcut::HasDesktopShortcut(exe.c_str(), dir.path().c_str()));
  ASSERT_TRUE(shortcut::CreateShortcut(exe, dir / "Renamed by user.desktop", nullptr));
  EXPECT_TRUE(shortcut::HasDesktopShortcut(exe.c_str(), dir.path().c_str()));
  EXPECT_FALSE(shortcut::HasDesktopShortcut("/opt/game/launcher", dir.path().c_str()));  // case matters
  EXPECT_FALSE(shortcut::HasDesktopShortcut(nullptr, dir.path().c_str()));
  EXPECT_FALSE(shortcut::HasDesktopShortcut(exe.c_str(), nullptr));
  EXPECT_FALSE(shortcut::HasDesktopShortcut(exe.c_str(), (dir / "missing").c_str()));
}

}  // namespace
