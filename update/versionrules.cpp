/*
 * Reads, orders and prints versions as pairs of ints. Version file text passes through
 * VersionFileLine and then ParseVersion, which turns a piece without digits into 0 instead of
 * failing. ParseSignedVersion is strict and rejects any value that is not two short runs of
 * digits.
 */
#include "update/versionrules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// atoi without its undefined overflow: out-of-range values saturate.
int ReadNumber(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Growth stops once value passes 2147483648, so it stays far inside long long while
    // -2147483648 is still read exactly; 99999999999 stops at 9999999999 and is clamped to INT_MAX
    // below.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*text - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

std::string VersionFileLine(std::string_view content) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  constexpr size_t kMaxLine = 126;  // fgets into 128 bytes with a limit of 127
  if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) content.remove_prefix(kByteOrderMark.size());
  content = content.substr(0, kMaxLine);
  // The explicit length 3 keeps the NUL in the set; when no terminator is found, npos keeps the
  // whole text.
  return std::string(content.substr(0, content.find_first_of(std::string_view("\r\n\0", 3))));
}

std::pair<int, int> ParseVersion(const char* text) {
  std::pair<int, int> version{0, 0};
  // strtok_r writes into its input, hence the copy. It skips leading dots, so ".5" gives (5, 0),
  // and "1.10.3" gives (1, 10).
  std::string copy = text ? text : "";
  char* state = nullptr;
  char* piece = strtok_r(copy.data(), ".", &state);
  if (piece) {
    version.first = ReadNumber(piece);
    piece = strtok_r(nullptr, ".", &state);
    if (piece) version.second = ReadNumber(piece);
  }
  return version;
}

bool IsNewerVersion(int oldMain, int oldMin, int newMain, int newMin) {
  return oldMain < newMain || (oldMain == newMain && oldMin < newMin);
}

std::string FormatVersion(std::pair<int, int> version) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d", version.first, version.second);
  return text;
}

bool ParseSignedVersion(const std::string& trustedComment, std::pair<int, int>& version) {
  static const char kField[] = "version:";
  constexpr size_t kMaxDigits = 9;  // fits an int
  bool found = false;
  size_t pos = 0;
  while (pos < trustedComment.size()) {
    const size_t begin = trustedComment.find_first_not_of(" \t", pos);
    if (begin == std::string::npos) break;
    const size_t end = std::min(trustedComment.find_first_of(" \t", begin), trustedComment.size());
    pos = end;
    const std::string field = trustedComment.substr(begin, end - begin);
    if (field.compare(0, sizeof kField - 1, kField) != 0) continue;
    if (found) return false;  // two versions: which one was meant is unknown
    found = true;
    const std::string value = field.substr(sizeof kField - 1);
    const size_t dot = value.find('.');
    const std::string mainText = value.substr(0, dot);
    // Without a dot minorText stays empty and fails the check below; "1.2.3" fails too, as its
    // minor part is "2.3".
    const std::string minorText = dot == std::string::npos ? std::string() : value.substr(dot + 1);
    for (const std::string* part : {&mainText, &minorText}) {
      if (part->empty() || part->size() > kMaxDigits ||
          part->find_first_not_of("0123456789") != std::string::npos) {
        return false;
      }
    }
    // Set before later fields are scanned: a second version field still returns false with version
    // already changed, so its value counts only on true.
    version = {std::stoi(mainText), std::stoi(minorText)};
  }
  return found;
}
