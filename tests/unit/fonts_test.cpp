// Font coverage under private font setups: a machine with Latin fonts only,
// and one with a Chinese font as well.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstdlib>

#include "platform/fonts.h"
#include "tests/support/fontsetup.h"

namespace {

constexpr unsigned kMeng = 0x68A6;  // 梦, the first character of the demo title

// Reads the configuration anew from `configFile`, as a process started with
// FONTCONFIG_FILE set would.
void UseFonts(const std::string& configFile) {
  setenv("FONTCONFIG_FILE", configFile.c_str(), 1);
  ASSERT_TRUE(FcInitReinitialize());
}

TEST(FontCovers, AnswersForTheFontsTheMachineHas) {
  const std::string latin = testsupport::InstalledFontFile('A', kMeng);
  const std::string chinese = testsupport::InstalledFontFile(kMeng);
  ASSERT_FALSE(latin.empty()) << "needs an installed font without Chinese";
  ASSERT_FALSE(chinese.empty()) << "needs an installed Chinese font (scripts/install-deps.sh)";
  testsupport::PrivateFonts latinOnly({latin});
  testsupport::PrivateFonts withChinese({latin, chinese});

  struct Case {
    const char* text;
    bool latinOnly, withChinese;
  };
  const Case cases[] = {
      {"梦幻演示 微端", false, true},
      {"Demo 梦", false, true},  // one font must have both
      {"Demo game", true, true},
      {"", true, true},
      {" \t\r\n", true, true},
      {"梦\xF3\xBF\xBF\xBD", false, false},  // a private-use character no font has
      {"\xC3\xCE\xBB\xC3", false, false},    // GBK handed over unconverted
  };
  UseFonts(latinOnly.ConfigFile());
  for (const Case& c : cases) EXPECT_EQ(fw::FontCovers(c.text), c.latinOnly) << "Latin only: " << c.text;
  UseFonts(withChinese.ConfigFile());
  for (const Case& c : cases) EXPECT_EQ(fw::FontCovers(c.text), c.withChinese) << "with Chinese: " << c.text;
}

}  // namespace
