// Quoting of one Windows command-line argument; under wine each quoted form
// is also split back by the system's own CommandLineToArgvW.
#include <gtest/gtest.h>

#include "platform/commandline.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "platform/win32/wide.h"
#endif

TEST(CommandLine, QuotesWhatTheRunTimeWouldSplit) {
  struct Case {
    const char* arg;
    const char* quoted;
  };
  const Case cases[] = {
      {"C:\\Games\\Launcher.exe", "C:\\Games\\Launcher.exe"},  // nothing to quote
      {"C:\\Program Files\\游戏\\Launcher.exe", "\"C:\\Program Files\\游戏\\Launcher.exe\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},             // backslash before a quote: doubled, then the quote escaped
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // a trailing backslash would escape the closing quote
      {"tab\there", "\"tab\there\""},
      {"back\\\\slash", "back\\\\slash"},  // backslashes elsewhere stay as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::QuoteCommandLineArgument(c.arg), c.quoted) << c.arg;
#ifdef _WIN32
    // A first argument is parsed by other rules: the quoted one goes second.
    const std::wstring line = L"x.exe " + fw::win32::Widen(fw::QuoteCommandLineArgument(c.arg));
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, 2) << c.arg;
    EXPECT_EQ(fw::win32::Narrow(argv[1]), c.arg);
    LocalFree(argv);
#endif
  }
}
