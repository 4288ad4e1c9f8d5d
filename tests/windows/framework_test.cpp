// The Win32 backend's answers that need no window: font coverage of the
// prefix's fonts, processes started with quoted command lines, addresses
// refused before the shell sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/fonts.h"
#include "platform/shell.h"
#include "platform/win32/wide.h"

#include <windows.h>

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

}  // namespace
