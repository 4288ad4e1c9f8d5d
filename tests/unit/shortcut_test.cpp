// Desktop shortcuts as files: naming, writing, reading back the target, and
// finding an existing one.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "package/shortcut.h"
#include "tests/support/testsupport.h"

using testsupport::TempDir;

namespace {

// Shortcuts are written into temporary folders and read back three ways: as raw text, through the
// client's own reader, and through GLib. CreateShortcut writes one file at a given path, while
// PlaceShortcut picks the name within a folder and reports what it chose. What was in the folder
// before has to survive both, so several tests compare old contents after the call. The icon is
// the exception, since it may be replaced.
TEST(ShortcutTest, BaseNameDropsTheLastExtensionOnly) {
  // Only a dot in the last path component counts: g.d in /opt/g.d/Game is left alone, while
  // .hidden is all extension and leaves an empty base.
  const struct {
    const char* path;
    const char* base;
  } cases[] = {{"/opt/game/Launcher.exe", "Launcher"}, {"/opt/game/Launcher", "Launcher"},
               {"/opt/g.d/Game", "Game"},               {"/x/archive.tar.gz", "archive.tar"},
               {"/x/.hidden", ""},                      {"plain.bin", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(shortcut::BaseName(c.path), c.base) << c.path;
}

// Each target is a real script in a folder of that name; the desktop's own
// reading of the entry (GLib's launcher, field codes and quoting) must start
// exactly that path, as must the client's own reading.
TEST(ShortcutTest, TheDesktopStartsTheTargetWhateverCharactersItsPathHolds) {
  TempDir dir{"shortcut"};
  const std::string folders[] = {
      "plain",
      "my games",
      "it's \"quoted\"",
      "$HOME `id`; rm -rf x",
      "back\\slash",
      "100% sure",
      "%f %u %% %",
      "游戏",
      "tab\there",
      "new\nline",
  };
  const std::string marker = dir / "started";
  int n = 0;
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const std::string target = dir / (folder + "/Launcher");
    std::filesystem::create_directories(dir / folder);
    // The script writes the path it was started by into the marker. It uses printf without a
    // newline so that the marker equals the target byte for byte, and mode 0755 so that it can be
    // executed.
    testsupport::WriteFile(target, "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker + "'\n", 0755);
    // Numbered names keep the entry's own file name plain, so only the target path carries the odd
    // characters.
    const std::string file = dir / ("s" + std::to_string(++n) + ".desktop");
    ASSERT_TRUE(shortcut::CreateShortcut(target, file, nullptr));
    std::string read;
    ASSERT_TRUE(shortcut::ReadShortcutTarget(file, read));
    EXPECT_EQ(read, target);

    // Without this, the wait below would end at once on the path left by the previous folder.
    unlink(marker.c_str());
    g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(file.c_str());
    if (!info) {
      ADD_FAILURE() << "the desktop cannot load the entry:\n" << testsupport::ReadFile(file);
      // Goes on with the next folder so that one bad character does not hide the results for the
      // others.
      continue;
    }
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) {
      ADD_FAILURE() << "the desktop cannot start the entry: " << error->message;
      continue;
    }
    // The launch returns without waiting for the script, so the marker is polled: 500 rounds of 10
    // ms, at most about five seconds.
    for (int i = 0; i < 500 && testsupport::ReadFile(marker).empty(); ++i) g_usleep(10000);
    EXPECT_EQ(testsupport::ReadFile(marker), target);
  }
}

TEST(ShortcutTest, WrittenFileIsAnExecutableLauncherEntryThatNeverReplacesAFile) {
  TempDir dir{"shortcut"};
  const std::string file = dir / "Desktop/Launcher.desktop";  // folder does not exist yet
  ASSERT_TRUE(shortcut::CreateShortcut("/opt/my games/Launcher", file, nullptr));
  const std::string text = testsupport::ReadFile(file);
  EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos);
  EXPECT_NE(text.find("Type=Application"), std::string::npos);
  // The Exec path is quoted because of its space, whereas Path takes the folder as it is.
  EXPECT_NE(text.find("Exec=\"/opt/my games/Launcher\""), std::string::npos);
  EXPECT_NE(text.find("Path=/opt/my games"), std::string::npos);
  EXPECT_EQ(access(file.c_str(), X_OK), 0);

  // Neither a file nor a link of that name is written through.
  EXPECT_FALSE(shortcut::CreateShortcut("/other/Launcher", file, nullptr));
  EXPECT_EQ(testsupport::ReadFile(file), text);
  const std::string link = dir / "Desktop/Link.desktop";
  // The link dangles, so a check that follows links would see the name as free, and a write
  // through it would create the file elsewhere.
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), link.c_str()), 0);
  EXPECT_FALSE(shortcut::CreateShortcut("/other/Launcher", link, nullptr));
  EXPECT_FALSE(testsupport::Exists(dir / "elsewhere"));
}

// What the desktop folder holds before; which file then is the shortcut.
TEST(ShortcutTest, PlacedUnderTheFirstNameThatIsFreeOrAlreadyItsOwn) {
  const std::string exe = "/opt/game/Launcher.bin";
  const std::string other = "/home/user/bin/Launcher";
  using shortcut::Placed;
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, target ("" not an entry, "->" a dangling link)
    Placed placed;
    // The file name expected in the desktop folder, both for a new shortcut and for one already
    // there.
    std::string path;
  } cases[] = {
      {"empty folder", {}, Placed::kCreated, "Launcher.desktop"},
      {"the user's own entry", {{"Launcher.desktop", other}}, Placed::kCreated, "Launcher-2.desktop"},
      {"two names taken",
       {{"Launcher.desktop", other}, {"Launcher-2.desktop", ""}},
       Placed::kCreated,
       "Launcher-3.desktop"},
      {"a dangling link", {{"Launcher.desktop", "->"}}, Placed::kCreated, "Launcher-2.desktop"},
      {"its own entry under the second name",
       {{"Launcher.desktop", other}, {"Launcher-2.desktop", exe}},
       Placed::kExisting,
       "Launcher-2.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir{"shortcut"};
    const std::string desktop = dir / "Desktop";
    std::filesystem::create_directories(desktop);
    for (const auto& [name, target] : c.files) {
      const std::string path = desktop + "/" + name;
      if (target == "->") ASSERT_EQ(symlink((dir / "nowhere").c_str(), path.c_str()), 0);
      else if (target.empty()) testsupport::WriteFile(path, "the user's notes\n");
      else ASSERT_TRUE(shortcut::CreateShortcut(target, path, nullptr));
    }
    std::map<std::string, std::string> before;
    // Taken after the folder is prepared and compared after the call, to show that no earlier file
    // was rewritten.
    for (const auto& [name, target] : c.files) before[name] = testsupport::ReadFile(desktop + "/" + name);

    std::string path;
    // The base name of Launcher.bin gives Launcher.desktop first, then Launcher-2.desktop and so
    // on. A name held by another target is passed over, and the search ends early at an entry that
    // already starts exe.
    EXPECT_EQ(shortcut::PlaceShortcut(exe, desktop, {}, &path), c.placed);
    EXPECT_EQ(path, desktop + "/" + c.path);
    std::string target;
    ASSERT_TRUE(shortcut::ReadShortcutTarget(path, target));
    EXPECT_EQ(target, exe);
    for (const auto& [name, text] : before) EXPECT_EQ(testsupport::ReadFile(desktop + "/" + name), text) << name;
    EXPECT_FALSE(testsupport::Exists(dir / "nowhere"));
    // Counts directory entries, dangling links included. With two names taken and one created that
    // is 2 + 1 = 3; with an existing shortcut nothing is added.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(desktop), {}),
              static_cast<long>(c.files.size() + (c.placed == Placed::kCreated)));
  }
}

TEST(ShortcutTest, NoShortcutWhenEveryNameIsTaken) {
  TempDir dir{"shortcut"};
  testsupport::WriteFile(dir / "Launcher.desktop", "x");
  // Together with the plain name this fills 99 names. Number 99 is the last one tried, so
  // Launcher-100.desktop must not appear.
  for (int n = 2; n <= 99; ++n) testsupport::WriteFile(dir / ("Launcher-" + std::to_string(n) + ".desktop"), "x");
  // A preset value shows that a failed call clears the path instead of leaving it untouched.
  std::string path = "unchanged";
  EXPECT_EQ(shortcut::PlaceShortcut("/opt/game/Launcher", dir.path(), {}, &path), shortcut::Placed::kFailed);
  EXPECT_EQ(path, "");
  EXPECT_FALSE(testsupport::Exists(dir / "Launcher-100.desktop"));
  EXPECT_EQ(testsupport::ReadFile(dir / "Launcher.desktop"), "x");
}

// The desktop reads the name back as it was given, and no name can add a
// line of its own to the entry.
TEST(ShortcutTest, ANameOfAnyCharactersStaysTheNameAndTheIconIsNamed) {
  const std::string exe = "/opt/game/Launcher.bin";
  // Each name holds something a key file treats specially: a line break followed by a key, list
  // separators, an escape sequence, leading blanks, a group header. In "back\\slash\\n" the
  // backslash and the n are two literal characters and must not come back as a line break.
  const std::string names[] = {
      "梦幻演示 微端",     "first\nExec=/bin/false",  "a;b;c;",   "back\\slash\\n",
      "tab\there\rcr",  "  leading blanks",          "[Desktop Entry]",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir dir{"shortcut"};
    const std::string file = dir / "Launcher.desktop";
    ASSERT_EQ(shortcut::PlaceShortcut(exe, dir.path(), {name, "/data/Launcher.bin/icon.png"}), shortcut::Placed::kCreated);
    g_autoptr(GKeyFile) entry = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(entry, file.c_str(), G_KEY_FILE_NONE, nullptr)) << testsupport::ReadFile(file);
    g_autofree gchar* read = g_key_file_get_locale_string(entry, "Desktop Entry", "Name", nullptr, nullptr);
    // GLib returns null for a missing key, and building a std::string from null is undefined,
    // hence the fallback.
    EXPECT_EQ(std::string(read ? read : ""), name);
    g_autofree gchar* icon = g_key_file_get_string(entry, "Desktop Entry", "Icon", nullptr);
    EXPECT_EQ(std::string(icon ? icon : ""), "/data/Launcher.bin/icon.png");
    gsize groups = 0, keys = 0;
    // Only the count is wanted, so the returned array is freed at once.
    g_strfreev(g_key_file_get_groups(entry, &groups));
    g_strfreev(g_key_file_get_keys(entry, "Desktop Entry", &keys, nullptr));
    // A name that broke out of its line would show up as an extra group or key.
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(keys, 6u);  // Type, Name, Exec, Path, Icon, Terminal
    std::string target;
    ASSERT_TRUE(shortcut::ReadShortcutTarget(file, target));
    EXPECT_EQ(target, exe);
  }
  // Without a name: the executable's base name; without an icon: no Icon key.
  TempDir dir{"shortcut"};
  ASSERT_EQ(shortcut::PlaceShortcut(exe, dir.path()), shortcut::Placed::kCreated);
  const std::string text = testsupport::ReadFile(dir / "Launcher.desktop");
  // The line breaks on both sides make it match the whole line, so Name=Launcher.bin would not
  // pass.
  EXPECT_NE(text.find("\nName=Launcher\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Icon="), std::string::npos) << text;
}

TEST(ShortcutTest, TheIconIsThePackagesLogoAsItIsAndNothingElse) {
  std::string logo;
  for (const auto& e : testsupport::DemoSkinEntries())
    if (e.name == "config/logo.png") logo = e.data;
  ASSERT_FALSE(logo.empty());
  const std::vector<unsigned char> png(logo.begin(), logo.end());
  TempDir dir{"shortcut"};
  const std::string icon = dir / "data/Launcher/icon.png";  // folders not there yet
  ASSERT_TRUE(shortcut::WriteShortcutIcon(png, icon));
  EXPECT_EQ(testsupport::ReadFile(icon), logo);
  struct stat st {};
  ASSERT_EQ(stat((dir / "data/Launcher").c_str(), &st), 0);
  // The mask drops the file type bits. The created folder is open to its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A newer logo replaces it; bytes that are no PNG picture are refused.
  // Its header and nothing of its pixels: a PNG by its first bytes only.
  const std::vector<unsigned char> cut(png.begin(), png.begin() + 33);
  const std::string other = dir / "other/icon.png";
  EXPECT_FALSE(shortcut::WriteShortcutIcon(cut, other));
  EXPECT_FALSE(shortcut::WriteShortcutIcon({'n', 'o', 't'}, other));
  EXPECT_FALSE(testsupport::Exists(other));
  // Unlike a shortcut, an icon file that already exists is overwritten.
  testsupport::WriteFile(icon, "an older logo");
  ASSERT_TRUE(shortcut::WriteShortcutIcon(png, icon));
  EXPECT_EQ(testsupport::ReadFile(icon), logo);
}

TEST(ShortcutTest, FindsAShortcutOfAnyNameThatTargetsTheExecutable) {
  TempDir dir{"shortcut"};
  const std::string exe = "/opt/game/Launcher";
  EXPECT_FALSE(shortcut::HasDesktopShortcut(exe.c_str(), dir.path().c_str()));
  // The file name fits but the target is another copy, so a match by name alone would be wrong.
  ASSERT_TRUE(shortcut::CreateShortcut("/opt/copy/Launcher", dir / "Launcher.desktop", nullptr));
  ASSERT_TRUE(shortcut::CreateShortcut(exe, dir / "My Game.txt", nullptr));  // not a .desktop file
  // An unreadable entry counts as no match.
  testsupport::WriteFile(dir / "broken.desktop", "not a key file\n");
  EXPECT_FALSE(shortcut::HasDesktopShortcut(exe.c_str(), dir.path().c_str()));
  ASSERT_TRUE(shortcut::CreateShortcut(exe, dir / "Renamed by user.desktop", nullptr));
  EXPECT_TRUE(shortcut::HasDesktopShortcut(exe.c_str(), dir.path().c_str()));
  EXPECT_FALSE(shortcut::HasDesktopShortcut("/opt/game/launcher", dir.path().c_str()));  // case matters
  // A null argument or a missing folder gives false, the same answer as for no shortcut found.
  EXPECT_FALSE(shortcut::HasDesktopShortcut(nullptr, dir.path().c_str()));
  EXPECT_FALSE(shortcut::HasDesktopShortcut(exe.c_str(), nullptr));
  EXPECT_FALSE(shortcut::HasDesktopShortcut(exe.c_str(), (dir / "missing").c_str()));
}

}  // namespace
