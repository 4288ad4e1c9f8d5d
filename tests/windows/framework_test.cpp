// The Win32 backend's answers that need no visible window: font coverage of
// the prefix's fonts, processes started with quoted command lines, addresses
// refused before the shell sees them, what the system announces to every
// top-level window (the session's end, the shell's start).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/fonts.h"
#include "platform/processend.h"
#include "platform/shell.h"
#include "platform/tray.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <shellapi.h>

namespace {

TEST(FontCovers, AnswersForThePrefixFonts) {
  struct Case {
    const char* text;
    bool covered;
  };
  const Case cases[] = {
      {"Demo game", true},
      {"梦幻演示 微端", true},  // the build machine's Chinese font, which wine finds
      {"", true},
      {" \t\r\n", true},
      {"梦\xF3\xBF\xBF\xBD", false},  // a private-use character beyond U+FFFF
      {"\xC3\xCE\xBB\xC3", false},    // GBK handed over unconverted
  };
  for (const Case& c : cases) EXPECT_EQ(fw::FontCovers(c.text), c.covered) << c.text;
}

TEST(Shell, RefusesAddressesThatAreNotWebAddresses) {
  for (const char* url : {"file:///C:/windows/notepad.exe", "C:\\windows\\notepad.exe", "javascript:1", ""}) {
    EXPECT_EQ(fw::ShellOpen(url), fw::OpenResult::kRefused) << url;
  }
}

// A private folder whose name needs quoting, removed with what it holds.
class Folder {
 public:
  Folder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_path = std::wstring(temp) + L"启动 a&b (" + std::to_wstring(GetCurrentProcessId()) + L")";
    CreateDirectoryW(m_path.c_str(), nullptr);
  }
  ~Folder() {
    for (const wchar_t* name : {L"\\child.exe", L"\\started.txt", L"\\started.txt.part"}) {
      DeleteFileW((m_path + name).c_str());
    }
    RemoveDirectoryW(m_path.c_str());
  }
  const std::wstring& Path() const { return m_path; }

 private:
  std::wstring m_path;
};

TEST(StartProcess, StartsAProgramInAFolderWhoseNameNeedsQuoting) {
  Folder folder;
  const std::wstring child = folder.Path() + L"\\child.exe";
  ASSERT_TRUE(CopyFileW(fw::win32::Widen(MC_STARTED_CHILD).c_str(), child.c_str(), FALSE));
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  // The child inherits the current folder and writes there.
  ASSERT_TRUE(SetCurrentDirectoryW(folder.Path().c_str()));
  const bool started = fw::StartProcess(fw::win32::Narrow(child));
  SetCurrentDirectoryW(before);
  ASSERT_TRUE(started);

  const std::wstring report = folder.Path() + L"\\started.txt";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (GetFileAttributesW(report.c_str()) == INVALID_FILE_ATTRIBUTES && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(std::filesystem::path(report), std::ios::binary);
  ASSERT_TRUE(in) << "the child never wrote its report";
  std::stringstream text;
  text << in.rdbuf();
  // Its own path as its one argument, split back whole.
  EXPECT_EQ(text.str(), fw::win32::Narrow(child) + " 1");
}

TEST(StartProcess, SaysWhyAMissingProgramDoesNotStart) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fw::StartProcess("C:\\no such folder\\Launcher.exe"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot start C:\\no such folder\\Launcher.exe: "), std::string::npos) << said;
}

// Sends `msg` to every top-level window of this process, as the system
// announces to all top-level windows (other processes' are left alone).
// Returns how many there were.
int AnnounceToOwnWindows(UINT msg, WPARAM wParam, LPARAM lParam) {
  struct Call {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int windows = 0;
  } call{msg, wParam, lParam};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* c = reinterpret_cast<Call*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != GetCurrentProcessId()) return TRUE;
        ++c->windows;
        SendMessageW(hwnd, c->msg, c->wParam, c->lParam);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&call));
  return call.windows;
}

TEST(ProcessEnd, TheSessionsEndRunsTheHandlerUnlessItIsCancelled) {
  int runs = 0;
  fw::SetProcessEndHandler([&] { ++runs; });
  // The system asks first; nothing of the framework's holds the end up.
  struct Query {
    bool refused = false;
  } query;
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == GetCurrentProcessId() && !SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF))
          reinterpret_cast<Query*>(data)->refused = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&query));
  EXPECT_FALSE(query.refused);
  ASSERT_GT(AnnounceToOwnWindows(WM_ENDSESSION, FALSE, 0), 0);  // another program cancelled it
  EXPECT_EQ(runs, 0);
  AnnounceToOwnWindows(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(runs, 1);
  fw::SetProcessEndHandler(nullptr);
}

class TrayOwner : public fw::Window {};

bool ShellHasIcon(HWND owner, UINT id) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = owner;
  nid.uID = id;
  return Shell_NotifyIconW(NIM_MODIFY, &nid);
}

// A shell that ends forgets its icons; one that starts announces itself with
// "TaskbarCreated" to every top-level window, and the icon is added again.
TEST(TrayIcon, IsAddedAgainWhenTheShellAnnouncesItsStart) {
  TrayOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, "tray owner", WS_POPUP, fw::Rect::FromSize(0, 0, 10, 10), nullptr));
  fw::Bitmap icon(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) icon.SetPixel(x, y, 0xFF2C5282u);
  constexpr UINT kId = 7;
  fw::TrayIcon tray;
  // Wine starts its shell with the first window of the prefix: ask again for a while.
  ASSERT_TRUE(fw::RunLoopUntil([&] { return tray.Add(&owner, kId, WM_APP + 7, icon, "游戏"); }, 20000));
  const HWND hwnd = owner.GetSafeHwnd();
  ASSERT_TRUE(ShellHasIcon(hwnd, kId));

  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof(gone);
  gone.hWnd = hwnd;
  gone.uID = kId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
  ASSERT_FALSE(ShellHasIcon(hwnd, kId));
  const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  AnnounceToOwnWindows(created, 0, 0);
  EXPECT_TRUE(ShellHasIcon(hwnd, kId));
  EXPECT_TRUE(tray.IsAdded());
  AnnounceToOwnWindows(created, 0, 0);  // announced with the icon still there: it stays, once
  EXPECT_TRUE(ShellHasIcon(hwnd, kId));

  // Removed by its owner, it stays away whatever the shell announces.
  tray.Remove();
  EXPECT_FALSE(ShellHasIcon(hwnd, kId));
  AnnounceToOwnWindows(created, 0, 0);
  EXPECT_FALSE(ShellHasIcon(hwnd, kId));
}

}  // namespace
