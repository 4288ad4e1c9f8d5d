// The one UTF-8 decoder: what it accepts is exactly well-formed UTF-8.
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, SequencesAreWellFormedOrNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t length;  // 0: refused
    char32_t code;
  };
  // Sequence reads one character from the front and returns how many bytes it took. The literal
  // "\xE4" "A" is split because the A would otherwise be read as another hex digit of the escape.
  const Case cases[] = {
      {"ascii", "A", 1, U'A'},
      {"two bytes", "\xC3\xA9", 2, U'é'},
      {"three bytes", "\xE4\xB8\xAD", 3, U'中'},
      {"four bytes", "\xF0\x9F\x8E\xAE", 4, U'\U0001F3AE'},
      {"last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"empty", "", 0, 0},
      {"stray continuation", "\x80", 0, 0},
      {"overlong slash", "\xC0\xAF", 0, 0},
      {"overlong three bytes", "\xE0\x80\xAF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"cut short", "\xE4\xB8", 0, 0},
      {"continuation missing", "\xE4" "A" "\xAD", 0, 0},
      {"0xFF", "\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    // A refused row checks the length alone, so what is left in code is not pinned down.
    char32_t code = 0;
    EXPECT_EQ(fw::utf8::Sequence(c.bytes, &code), c.length) << c.what;
    if (c.length) EXPECT_EQ(code, c.code) << c.what;
  }
}

// The five characters take 1, 2, 3, 4 and 4 bytes. An empty text is valid as a whole, although
// Sequence returns 0 for it.
TEST(Utf8, EncodingRoundTripsAndWholeTextsAreChecked) {
  std::string text;
  for (char32_t c : {U'A', U'é', U'中', U'\U0001F3AE', char32_t(0x10FFFF)}) fw::utf8::Append(&text, c);
  EXPECT_EQ(text, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAE\xF4\x8F\xBF\xBF");
  EXPECT_TRUE(fw::utf8::IsValid(text));
  EXPECT_TRUE(fw::utf8::IsValid(""));
  EXPECT_FALSE(fw::utf8::IsValid(text + "\xE4\xB8"));
  // GBK's 中文 is no UTF-8.
  EXPECT_FALSE(fw::utf8::IsValid("\xD6\xD0\xCE\xC4"));
}

}  // namespace
