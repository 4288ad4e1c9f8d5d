#include "platform/text.h"

#include <cstdint>

#include "platform/backend.h"

namespace fw {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Bytes of the character at the start of `gbk`: 1 for ASCII and 0x80 (the
// euro sign of code page 936), 2 for a lead byte with a valid trail; 0 when
// the byte starts no character (0xFF, a lone lead byte).
size_t CharacterLength(std::string_view gbk) {
  const auto b = static_cast<unsigned char>(gbk[0]);
  if (b <= 0x80) return 1;
  if (IsGbkLeadByte(b) && gbk.size() > 1) {
    const auto t = static_cast<unsigned char>(gbk[1]);
    if (t >= 0x40 && t <= 0xFE && t != 0x7F) return 2;
  }
  return 0;
}

// Length of the well-formed UTF-8 at the start of `s`: no stray
// continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
size_t ValidUtf8Prefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n;
    std::uint32_t min;
    std::uint32_t cp;
    if (b < 0x80) { ++i; continue; }
    if ((b & 0xE0) == 0xC0) { n = 2; min = 0x80; cp = b & 0x1Fu; }
    else if ((b & 0xF0) == 0xE0) { n = 3; min = 0x800; cp = b & 0x0Fu; }
    else if ((b & 0xF8) == 0xF0) { n = 4; min = 0x10000; cp = b & 0x07u; }
    else return i;
    if (i + n > s.size()) return i;
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += n;
  }
  return i;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  // Valid runs are converted whole; a run with an unmapped pair is taken
  // one character at a time, and bytes that start no character become
  // U+FFFD, so a damaged text still shows instead of vanishing.
  std::string result;
  size_t i = 0;
  while (i < gbk.size()) {
    size_t j = i;
    while (j < gbk.size()) {
      const size_t n = CharacterLength(gbk.substr(j));
      if (n == 0) break;
      j += n;
    }
    if (j > i) {
      std::string run;
      if (backend::GbkRunToUtf8(gbk.substr(i, j - i), run)) {
        result += run;
      } else {
        for (size_t k = i; k < j;) {
          const size_t n = CharacterLength(gbk.substr(k));
          std::string one;
          result += backend::GbkRunToUtf8(gbk.substr(k, n), one) ? one : kReplacement;
          k += n;
        }
      }
      i = j;
    }
    if (i < gbk.size() && CharacterLength(gbk.substr(i)) == 0) {
      result += kReplacement;
      ++i;
    }
  }
  return result;
}

std::string Utf8ToGbk(std::string_view utf8) {
  // Malformed sequences read as U+FFFD, which GBK cannot hold: "?".
  std::string valid;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t good = i + ValidUtf8Prefix(utf8.substr(i));
    valid.append(utf8.substr(i, good - i));
    if (good < utf8.size()) {
      valid += kReplacement;  // one for each byte that starts no character
      i = good + 1;
    } else {
      i = good;
    }
  }
  return backend::ValidUtf8ToGbk(valid);
}

size_t GbkPrefixLength(std::string_view gbk, size_t maxBytes) {
  size_t i = 0;
  while (i < gbk.size()) {
    size_t n = IsGbkLeadByte(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size() ? 2 : 1;
    if (i + n > maxBytes) break;
    i += n;
  }
  return i;
}

std::string GbkCut(std::string_view gbk, size_t maxBytes) {
  return std::string(gbk.substr(0, GbkPrefixLength(gbk, maxBytes)));
}

}  // namespace fw
