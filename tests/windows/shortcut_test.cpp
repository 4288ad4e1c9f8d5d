// The .lnk shortcut through the shell's own IShellLinkW, in a private folder
// standing in for the Desktop (a prefix's Desktop is a link into $HOME).
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package/shortcut.h"
#include "platform/win32/wide.h"

using fw::win32::Narrow;
using fw::win32::Widen;

namespace {

// Each test gets its own folder tree. The names mix Chinese, spaces and characters such as & % ^
// !, so a path that is converted or quoted wrongly anywhere fails to match.
class WindowsShortcutTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id keeps runs going on at the same time out of each other's folders.
    root_ = Narrow(temp) + "shortcut " + std::to_string(GetCurrentProcessId()) + " 桌面 & 100%";
    desktop_ = root_ + "\\desktop";
    game_ = root_ + "\\游戏 & 100% ^x!";
    // CreateDirectoryW makes one level at a time, so the root has to come before its two
    // subfolders.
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
    // The NUL appended to the string and the one c_str() adds together end the list of paths.
    op.pFrom = from.c_str();
    // No prompts or error boxes, which would halt an unattended run.
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
  // Makes an empty file. CREATE_NEW fails on an existing one, so a leftover cannot pass for a new
  // file, and the handle is closed at once because it shares no access.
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
  // The file is named after the program, "热血 传奇" with its space, not after the name passed in,
  // which has none.
  EXPECT_EQ(path, desktop_ + "\\热血 传奇.lnk");
  EXPECT_EQ(Target(path), exe_);
  EXPECT_TRUE(shortcut::HasDesktopShortcut(exe_.c_str(), desktop_.c_str()));

  // Found again by its target, left as it is.
  std::string again;
  EXPECT_EQ(shortcut::PlaceShortcut(exe_, desktop_, {"热血传奇", {}}, &again), shortcut::Placed::kExisting);
  EXPECT_EQ(again, path);
  // The program's own shortcut is there, but it must not count for a different target in the same
  // folder.
  EXPECT_FALSE(shortcut::HasDesktopShortcut((game_ + "\\other.exe").c_str(), desktop_.c_str()));
}

TEST_F(WindowsShortcutTest, NamesTakenByOthersAreNeverOverwritten) {
  // "<base>.lnk" starts another program; "<base>-2.lnk" is no shortcut at all.
  const std::string other = MakeFile(game_ + "\\other.exe");
  ASSERT_TRUE(shortcut::CreateShortcut(other, desktop_ + "\\热血 传奇.lnk", shortcut::ShortcutLook{}));
  { std::ofstream(Widen(desktop_ + "\\热血 传奇-2.lnk").c_str()) << "not a link"; }

  std::string path;
  ASSERT_EQ(shortcut::PlaceShortcut(exe_, desktop_, {}, &path), shortcut::Placed::kCreated);
  // The first two names are taken, so the numbering goes on to -3. Neither a link to another
  // program nor an unreadable file may be mistaken for this program's shortcut.
  EXPECT_EQ(path, desktop_ + "\\热血 传奇-3.lnk");
  EXPECT_EQ(Target(path), exe_);
  EXPECT_EQ(Target(desktop_ + "\\热血 传奇.lnk"), other);
  std::ifstream kept(Widen(desktop_ + "\\热血 传奇-2.lnk").c_str());
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "not a link");
  // CreateShortcut refuses an existing file even when that file already points to the same
  // program.
  EXPECT_FALSE(shortcut::CreateShortcut(exe_, path, shortcut::ShortcutLook{}));
}

// Start-up's icon: the package's logo in an .ico beside the client's data,
// named by the .lnk. The icon holds the PNG bytes unchanged behind one
// directory entry whose fields describe it.
TEST_F(WindowsShortcutTest, TheLogoBecomesAnIconTheShortcutNames) {
  std::ifstream logoFile(MC_SOURCE_DIR "/demo/skin/config/logo.png", std::ios::binary);
  const std::vector<unsigned char> png{std::istreambuf_iterator<char>(logoFile), {}};
  // The width and height occupy bytes 16 to 23, so reading them needs at least 24 bytes.
  ASSERT_GT(png.size(), 24u);
  // PNG stores its numbers with the high byte first; the icon fields read further down have the
  // low byte first.
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
  };
  const std::uint32_t width = be32(16), height = be32(20);

  EXPECT_STREQ(shortcut::kIconFileName, "icon.ico");
  const std::string icon = root_ + "\\数据 & 100%\\" + shortcut::kIconFileName;  // its folder is made
  ASSERT_TRUE(shortcut::WriteShortcutIcon(png, icon));
  std::ifstream iconFile(Widen(icon).c_str(), std::ios::binary);
  const std::vector<unsigned char> ico{std::istreambuf_iterator<char>(iconFile), {}};
  // 22 is the 6-byte icon header plus one 16-byte directory entry.
  ASSERT_EQ(ico.size(), 22 + png.size());
  const auto le16 = [&](std::size_t at) { return unsigned(ico[at]) | unsigned(ico[at + 1]) << 8; };
  const auto le32 = [&](std::size_t at) { return le16(at) | le16(at + 2) << 16; };
  EXPECT_EQ(le16(0), 0u);  // reserved
  EXPECT_EQ(le16(2), 1u);  // an icon, not a cursor
  EXPECT_EQ(le16(4), 1u);  // one image
  // The size field is a single byte and 0 stands for 256: a width of 48 is stored as 48, a width
  // of 256 as 0.
  EXPECT_EQ(ico[6], width >= 256 ? 0 : width);
  EXPECT_EQ(ico[7], height >= 256 ? 0 : height);
  EXPECT_EQ(ico[8], 0);      // no palette
  EXPECT_EQ(le16(10), 1u);   // planes
  EXPECT_EQ(le16(12), 32u);  // bits per pixel
  EXPECT_EQ(le32(14), png.size());
  EXPECT_EQ(le32(18), 22u);  // the image follows the directory
  EXPECT_TRUE(std::equal(png.begin(), png.end(), ico.begin() + 22));

  // Data with another format's signature must be refused, not wrapped in an icon.
  const std::vector<unsigned char> notPng = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_FALSE(shortcut::WriteShortcutIcon(notPng, root_ + "\\other.ico"));

  std::string path;
  ASSERT_EQ(shortcut::PlaceShortcut(exe_, desktop_, {"热血传奇", icon}, &path), shortcut::Placed::kCreated);
  // The shell link object needs COM on this thread. SUCCEEDED also accepts S_FALSE, the answer
  // when COM was already initialised, and that too is balanced by CoUninitialize.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         reinterpret_cast<void**>(&link))));
  // The same object seen through its file interface: what Load reads here is what link reports
  // below.
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  ASSERT_TRUE(SUCCEEDED(file->Load(Widen(path).c_str(), STGM_READ)));
  wchar_t location[MAX_PATH * 2] = {};
  // Starts at -1 so that the expected 0 must have been written by the call.
  int index = -1;
  EXPECT_TRUE(SUCCEEDED(link->GetIconLocation(location, int(std::size(location)), &index)));
  EXPECT_EQ(Narrow(location), icon);
  EXPECT_EQ(index, 0);
  wchar_t description[INFOTIPSIZE] = {};
  EXPECT_TRUE(SUCCEEDED(link->GetDescription(description, int(std::size(description)))));
  // The name passed to PlaceShortcut ends up as the link's description.
  EXPECT_EQ(Narrow(description), "热血传奇");
  // Both interfaces are released before COM is shut down, as they cannot be used after it.
  file->Release();
  link->Release();
  CoUninitialize();
}

}  // namespace
