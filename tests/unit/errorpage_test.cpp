// The client's error page without an engine: escaping, what of the address
// it shows, and the retry schedule.
#include <gtest/gtest.h>

#include <climits>

#include "ui/errorpage.h"

namespace {

TEST(ErrorPage, RetriesDoubleFromTwoSecondsUpToAMinute) {
  const struct {
    int attempt, ms;
  } rows[] = {{-1, 2000}, {0, 2000},  {1, 4000},  {2, 8000},    {3, 16000},
              {4, 32000}, {5, 60000}, {6, 60000}, {40, 60000}, {INT_MAX, 60000}};
  for (const auto& row : rows) EXPECT_EQ(errorpage::RetryDelayMs(row.attempt), row.ms) << row.attempt;
}

TEST(ErrorPage, ShowsTheServerButNeverCredentialsPathOrQuery) {
  const struct {
    const char* address;
    const char* server;
  } rows[] = {
      {"http://127.0.0.1:8765/game.html?token=abc", "http://127.0.0.1:8765"},
      {"https://user:secret@s1.game.com/login", "https://s1.game.com"},
      {"http://a@b:c@host:81/", "http://host:81"},
      {"http://host?next=http://x@y/", "http://host"},
      {"http://host#key=1", "http://host"},
      {"http://host", "http://host"},
      {"about:blank", ""},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(errorpage::ServerOf(row.address), row.server) << row.address;
}

TEST(ErrorPage, EveryTextAndTheServerAreEscaped) {
  EXPECT_EQ(errorpage::EscapeHtml("a<b>&\"'中"), "a&lt;b&gt;&amp;&quot;&#39;中");
  const std::string page =
      errorpage::Html("<i>标题</i>", "原因 & \"说明\"", "</button><script>x()</script>", "http://h\"><script>y()</script>/p");
  EXPECT_EQ(page.find("<script"), std::string::npos) << page;
  EXPECT_EQ(page.find("<i>"), std::string::npos) << page;
  EXPECT_NE(page.find("<title>&lt;i&gt;标题&lt;/i&gt;</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("原因 &amp; &quot;说明&quot;"), std::string::npos) << page;
  EXPECT_NE(page.find("http://h&quot;&gt;&lt;script&gt;y()&lt;"), std::string::npos) << page;
  EXPECT_NE(page.find("&lt;/button&gt;&lt;script&gt;x()&lt;/script&gt;</button>"), std::string::npos) << page;
}

}  // namespace
