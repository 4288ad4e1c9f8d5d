// GBK at the toolkit boundary.
#include <gtest/gtest.h>

#include "platform/text.h"

TEST(TextTest, GbkRoundTripAndDamagedBytes) {
  const std::string utf8 = "确定要退出游戏吗？ OK";
  const std::string gbk = fw::Utf8ToGbk(utf8);
  EXPECT_EQ(gbk.size(), 9u * 2 + 3);
  EXPECT_EQ(fw::GbkToUtf8(gbk), utf8);
  // A lone lead byte at the end and a byte GBK never uses still leave the rest readable.
  EXPECT_EQ(fw::GbkToUtf8(fw::Utf8ToGbk("中") + "\x81"), "中\xEF\xBF\xBD");
  EXPECT_EQ(fw::GbkToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(fw::Utf8ToGbk("\xF0\x9F\x98\x80"), "?");  // no GBK form
}

TEST(TextTest, CutNeverSplitsACharacter) {
  const std::string gbk = "ab" + fw::Utf8ToGbk("中文");  // 2 + 4 bytes
  EXPECT_EQ(fw::GbkCut(gbk, 6), gbk);
  EXPECT_EQ(fw::GbkCut(gbk, 5), gbk.substr(0, 4));
  EXPECT_EQ(fw::GbkCut(gbk, 3), "ab");
  EXPECT_EQ(fw::GbkCut(gbk, 0), "");
  // A trail byte 0x5C ("\") inside a character is not a separate character.
  const std::string slashTrail = "\x81\x5C";
  EXPECT_NE(fw::GbkToUtf8(slashTrail).find_first_not_of("\\"), std::string::npos);
  EXPECT_EQ(fw::GbkCut(slashTrail + "x", 1), "");
  EXPECT_EQ(fw::GbkCut(slashTrail + "x", 2), slashTrail);
}
