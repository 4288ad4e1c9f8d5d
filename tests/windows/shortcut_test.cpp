// The .lnk shortcut through the shell's own IShellLinkW, in a private folder
// standing in for the Desktop (a prefix's Desktop is a link into $HOME).
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "package/shortcut.h"
#include "platform/win32/wide.h"

using fw::win32::Narrow;
using fw::win32::Widen;

namespace {

class WindowsShortcutTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    root_ = Narrow(temp) + "shortcut " + std::to_string(GetCurrentProcessId()) + " 桌面 & 100%";
    desktop_ = root_ + "\\desktop";
    game_ = root_ + "\\游戏 & 100% ^x!";
    ASSERT_TRUE(CreateDirectoryW(Widen(root_).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Widen(desktop_).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Widen(game_).c_str(), nullptr));
    exe_ = MakeFile(game_ + "\\热血 传奇.exe");
  }
  void TearDown() override {
    // Removes the test's folders (double NUL-terminated for the shell).
    std::wstring from = Widen(root_) + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
  static std::string MakeFile(const std::string& path) {
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
    return path;
  }
  std::string Target(const std::string& lnk) {
    std::string target;
    EXPECT_TRUE(shortcut::ReadShortcutTarget(lnk, target)) << lnk;
    return target;
  }

  std::string root_, desktop_, game_, exe_;
};

TEST_F(WindowsShortcutTest, RoundTripsAChineseNameAndIsPlacedOnce) {
  std::string path;
  ASSERT_EQ(shortcut::PlaceShortcut(exe_, desktop_, {"热血传奇", {}}, &path), shortcut::Placed::kCreated);
  EXPECT_EQ(path, desktop_ + "\\热血 传奇.lnk");
  EXPECT_EQ(Target(path), exe_);
  EXPECT_TRUE(shortcut::HasDesktopShortcut(exe_.c_str(), desktop_.c_str()));

  // Found again by its target, left as it is.
  std::string again;
  EXPECT_EQ(shortcut::PlaceShortcut(exe_, desktop_, {"热血传奇", {}}, &again), shortcut::Placed::kExisting);
  EXPECT_EQ(again, path);
  EXPECT_FALSE(shortcut::HasDesktopShortcut((game_ + "\\other.exe").c_str(), desktop_.c_str()));
}

TEST_F(WindowsShortcutTest, NamesTakenByOthersAreNeverOverwritten) {
  // "<base>.lnk" starts another program; "<base>-2.lnk" is no shortcut at all.
  const std::string other = MakeFile(game_ + "\\other.exe");
  ASSERT_TRUE(shortcut::CreateShortcut(other, desktop_ + "\\热血 传奇.lnk", shortcut::ShortcutLook{}));
  { std::ofstream(Widen(desktop_ + "\\热血 传奇-2.lnk").c_str()) << "not a link"; }

  std::string path;
  ASSERT_EQ(shortcut::PlaceShortcut(exe_, desktop_, {}, &path), shortcut::Placed::kCreated);
  EXPECT_EQ(path, desktop_ + "\\热血 传奇-3.lnk");
  EXPECT_EQ(Target(path), exe_);
  EXPECT_EQ(Target(desktop_ + "\\热血 传奇.lnk"), other);
  std::ifstream kept(Widen(desktop_ + "\\热血 传奇-2.lnk").c_str());
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "not a link");
  EXPECT_FALSE(shortcut::CreateShortcut(exe_, path, shortcut::ShortcutLook{}));
}

}  // namespace
