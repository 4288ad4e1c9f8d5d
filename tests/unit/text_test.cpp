// GBK at the toolkit boundary.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

// One character that cannot be converted costs only itself, wherever it
// stands in the text.
TEST(TextTest, UnconvertibleCharacterSparesItsNeighbours) {
  const std::string zhong = fw::Utf8ToGbk("中"), wen = fw::Utf8ToGbk("文");
  // A1 40 has a lead and a trail byte but no GBK character.
  EXPECT_EQ(fw::GbkToUtf8(zhong + "\xA1\x40" + wen + "\xA1\x40"), "中\xEF\xBF\xBD文\xEF\xBF\xBD");
  EXPECT_EQ(fw::GbkToUtf8("\xA1\x40" "a"), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(fw::Utf8ToGbk("a\xF0\x9F\x98\x80中\xC3" "b\xE2\x82\xAC"), "a?" + zhong + "?b\x80");
  EXPECT_EQ(fw::Utf8ToGbk(std::string("a\0b", 3)), std::string("a\0b", 3));  // U+0000 is text
  // Longer than any one step of the conversion.
  std::string longGbk, longUtf8;
  for (int i = 0; i < 3000; ++i) {
    longGbk += zhong + "\xA1\x40";
    longUtf8 += "中\xEF\xBF\xBD";
  }
  EXPECT_EQ(fw::GbkToUtf8(longGbk), longUtf8);
  EXPECT_EQ(fw::Utf8ToGbk(longUtf8), [&] {
    std::string gbk;
    for (int i = 0; i < 3000; ++i) gbk += zhong + "?";
    return gbk;
  }());
}

// The update worker converts while the window thread does.
TEST(TextTest, ThreadsConvertAtTheSameTime) {
  const std::string utf8 = "确定要退出游戏吗？ OK \xF0\x9F\x98\x80";
  const std::string gbk = fw::Utf8ToGbk(utf8);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int& count : wrong) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (fw::Utf8ToGbk(utf8) != gbk || fw::GbkToUtf8(gbk + "\xA1\x40") != "确定要退出游戏吗？ OK ?\xEF\xBF\xBD")
          ++count;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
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

// One table for every build: the Linux build reads GBK through iconv, the
// Windows build through code page 936, and both must read the same bytes
// the same way (the Windows build runs this file under wine).
TEST(TextTest, GbkTableReadsTheSameOnEveryBackend) {
  const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    const char* name;
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"ASCII", "Az09 ~", "Az09 ~"},
      {"0x80, the euro sign of code page 936", "\x80", "\xE2\x82\xAC"},
      {"0x80 between letters", "a\x80" "b", "a\xE2\x82\xAC" "b"},
      {"0xFF opens nothing", "\xFF", kBad},
      {"first pair, ideographic space", "\xA1\xA1", "\xE3\x80\x80"},
      {"lowest lead and trail", "\x81\x40", "\xE4\xB8\x82"},
      {"highest lead and trail", "\xFE\xFE", kBad},
      {"0xFE4F", "\xFE\x4F", "\xEF\xA8\xA9"},
      {"common characters", "\xD6\xD0\xCE\xC4", "中文"},
      {"trail 0x5C is no backslash", "\x81\x5C", "\xE4\xB9\x97"},
      {"lone lead byte at the end", "a\x81", "a" + kBad},
      {"lead byte before a blank", "\x81 x", kBad + " x"},
      {"lead byte before 0x7F", "\x81\x7F", kBad + "\x7F"},
      {"lead byte before 0xFF", "\x81\xFF", kBad + kBad},
      {"two lead bytes pair up", "\x81\x81" "a", "\xE4\xBA\x96" "a"},
      {"user-defined area", "\xAA\xA1", kBad},
      {"unmapped pair among mapped ones", "\xD6\xD0\xA2\xE3\xCE\xC4", "中" + kBad + "文"},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::GbkToUtf8(c.gbk), c.utf8) << c.name;

  const struct {
    const char* name;
    std::string utf8;
    std::string gbk;
  } back[] = {
      {"euro sign", "\xE2\x82\xAC", "\x80"},
      {"ideographic space", "\xE3\x80\x80", "\xA1\xA1"},
      {"U+4E02", "\xE4\xB8\x82", "\x81\x40"},
      {"replacement character", kBad, "?"},
      {"beyond U+FFFF", "a\xF0\x9F\x98\x80" "b", "a?b"},
      {"private use", "\xEE\x80\x80", "?"},
      {"no best-fit look-alike", "\xC3\xA5", "?"},  // å: code page 936 has no å
      {"broken sequence", "a\xC3" "b", "a?b"},
      {"stray continuation bytes", "\x80\x80", "??"},
  };
  for (const auto& c : back) EXPECT_EQ(fw::Utf8ToGbk(c.utf8), c.gbk) << c.name;
}
