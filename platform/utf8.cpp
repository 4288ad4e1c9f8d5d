/*
 * Decodes, checks and encodes UTF-8 one character at a time; IsValid steps through a text by the
 * lengths Sequence returns.
 */
#include "platform/utf8.h"

namespace fw::utf8 {

// Returns the bytes used, or 0 when no valid character starts here; *code is then left unset.
std::size_t Sequence(std::string_view s, char32_t* code) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  std::size_t n = 0;
  char32_t c = 0, min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (b(k) & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates, and values past the last
  // code point (F4 90 80 80 gives 0x110000).
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *code = c;
  return n;
}

bool IsValid(std::string_view s) {
  char32_t code;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Sequence(s.substr(i), &code);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The reverse of Sequence: 0x20AC appends E2 82 AC. The range of c is the caller's to keep.
void Append(std::string* out, char32_t c) {
  if (c < 0x80) {
    *out += char(c);
  } else if (c < 0x800) {
    *out += char(0xC0 | (c >> 6));
    *out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += char(0xE0 | (c >> 12));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  } else {
    *out += char(0xF0 | (c >> 18));
    *out += char(0x80 | ((c >> 12) & 0x3F));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace fw::utf8
