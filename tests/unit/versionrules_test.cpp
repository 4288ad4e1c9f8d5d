// Version texts, the version file's line, the newer rule and the version a
// signature vouches for: pure rules, checked on every platform.
#include <gtest/gtest.h>

#include <climits>

#include "update/versionrules.h"

namespace {

struct VersionCase {
  const char* text;
  int main;
  int minor;
};

TEST(UpdateRules, ParseVersion) {
  const VersionCase cases[] = {
      {"1.10", 1, 10},
      {"1.9", 1, 9},
      {"1.00", 1, 0},
      {"2", 2, 0},
      {"1.2.7", 1, 2},
      {"", 0, 0},
      {"abc", 0, 0},
      {".", 0, 0},
      // Runs of separators count as one, leading ones are skipped.
      {"..1..5", 1, 5},
      {".5", 5, 0},
      // Each piece is read like atoi: blanks, sign, digits up to the first other character.
      {" 3. 4", 3, 4},
      {"-1.-2", -1, -2},
      {"+7.08", 7, 8},
      {"1a.2b", 1, 2},
      {"1.x", 1, 0},
      {"1.2\t", 1, 2},
      // Out of range saturates instead of wrapping.
      {"99999999999.1", INT_MAX, 1},
      {"-99999999999.1", INT_MIN, 1},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(ParseVersion(c.text), std::make_pair(c.main, c.minor)) << '"' << c.text << '"';
  }
  EXPECT_EQ(ParseVersion(nullptr), std::make_pair(0, 0));
}

// The line of a version file that ParseVersion gets.
TEST(UpdateRules, VersionFileLine) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::pair<std::string, std::string> cases[] = {
      {"1.10\r\n", "1.10"},
      {"1.10", "1.10"},
      {"1.1\r2.0", "1.1"},
      {"1.10\n2.00\n", "1.10"},
      {"", ""},
      // An editor's byte-order mark is no part of the version; only one, and only a whole one, is skipped.
      {bom + "1.10\r\n", "1.10"},
      {bom, ""},
      {bom + bom + "1.10", bom + "1.10"},
      {"\xEF\xBB" "1.10", "\xEF\xBB" "1.10"},
      {" " + bom + "1.10", " " + bom + "1.10"},
      // As fgets with a limit of 127 reads it: 126 bytes at most, after the mark.
      {std::string(200, '7'), std::string(126, '7')},
      {bom + std::string(200, '7'), std::string(126, '7')},
      {std::string(126, ' ') + "1.10", std::string(126, ' ')},
      // A NUL ends the text as it ends fgets' string.
      {std::string("1.\0" "5", 4), "1."},
  };
  for (const auto& [content, line] : cases) {
    EXPECT_EQ(VersionFileLine(content), line) << '"' << content << '"';
  }
  EXPECT_EQ(ParseVersion(VersionFileLine(bom + "1.10\r\n").c_str()), std::make_pair(1, 10));
}

TEST(UpdateRules, FormatVersionReadsBackAsTheSamePair) {
  const struct {
    std::pair<int, int> version;
    const char* text;
  } cases[] = {
      {{1, 10}, "1.10"}, {{1, 2}, "1.02"}, {{2, 0}, "2.00"}, {{1, 100}, "1.100"}, {{0, 0}, "0.00"},
      {{999999999, 999999999}, "999999999.999999999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatVersion(c.version), c.text);
    EXPECT_EQ(ParseVersion(FormatVersion(c.version).c_str()), c.version) << c.text;
  }
}

TEST(UpdateRules, NewerVersion) {
  const struct {
    const char* configured;
    const char* server;
    bool newer;
  } cases[] = {
      {"1.9", "1.10", true},  {"1.10", "1.9", false}, {"1.99", "2.0", true}, {"2.0", "1.99", false},
      {"1.2", "1.2.9", false}, {"1.00", "1.00", false}, {"1.00", "", false},  {"0.0", "", false},
      {"0.0", "0.1", true},   {"-1.0", "", true},      {"1.-1", "1", true},  {"1.5", "1.05", false},
  };
  for (const auto& c : cases) {
    auto [oldMain, oldMin] = ParseVersion(c.configured);
    auto [newMain, newMin] = ParseVersion(c.server);
    EXPECT_EQ(IsNewerVersion(oldMain, oldMin, newMain, newMin), c.newer)
        << c.configured << " -> " << c.server;
  }
}

// The version a signature vouches for: one field, digits only, nothing to guess.
TEST(UpdateRules, ParseSignedVersion) {
  const struct {
    const char* comment;
    bool ok;
    int main, minor;
  } cases[] = {
      {"version:1.10", true, 1, 10},
      {"version:1.02", true, 1, 2},  // as clientpack release writes the configured "1.02"
      {"version:0.0", true, 0, 0},
      {"timestamp:1760000000\tfile:MyGame\tversion:2.5", true, 2, 5},
      {"  version:3.4  ", true, 3, 4},
      {"version:999999999.999999999", true, 999999999, 999999999},
      // Missing or not exactly main.minor: no install.
      {"", false, 0, 0},
      {"timestamp:1760000000\tfile:MyGame", false, 0, 0},
      {"version:", false, 0, 0},
      {"version:1", false, 0, 0},
      {"version:1.", false, 0, 0},
      {"version:.5", false, 0, 0},
      {"version:1.2.3", false, 0, 0},
      {"version:1.x", false, 0, 0},
      {"version:+1.2", false, 0, 0},
      {"version:-1.2", false, 0, 0},
      {"version: 1.2", false, 0, 0},
      {"version:1,2", false, 0, 0},
      {"version:99999999999.1", false, 0, 0},  // does not fit: never saturated into a match
      {"Version:1.2", false, 0, 0},
      {"myversion:1.2", false, 0, 0},
      // Two versions: which one was signed for is unknown.
      {"version:1.2 version:1.2", false, 0, 0},
      {"version:1.2\tversion:9.9", false, 0, 0},
  };
  for (const auto& c : cases) {
    std::pair<int, int> version{-7, -7};
    EXPECT_EQ(ParseSignedVersion(c.comment, version), c.ok) << '"' << c.comment << '"';
    if (c.ok) {
      EXPECT_EQ(version, std::make_pair(c.main, c.minor)) << '"' << c.comment << '"';
    }
  }
}

}  // namespace
