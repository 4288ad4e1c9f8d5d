#include "platform/text.h"

#include <glib.h>

namespace fw {

namespace {

std::string Convert(std::string_view in, const char* to, const char* from, const char* fallback) {
  if (in.empty()) return {};
  gsize written = 0;
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* out = g_convert_with_fallback(in.data(), static_cast<gssize>(in.size()), to, from, fallback,
                                                  nullptr, &written, &error);
  if (!out) return {};
  return std::string(out, written);
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  // g_convert stops at invalid input, so convert character by character
  // where needed: valid runs go through iconv, bad bytes become U+FFFD.
  std::string result;
  size_t i = 0;
  while (i < gbk.size()) {
    size_t j = i;
    // Collect a run of plausible characters.
    while (j < gbk.size()) {
      unsigned char b = static_cast<unsigned char>(gbk[j]);
      if (b < 0x80) { ++j; continue; }
      if (IsGbkLeadByte(b) && j + 1 < gbk.size()) {
        unsigned char t = static_cast<unsigned char>(gbk[j + 1]);
        if (t >= 0x40 && t <= 0xFE && t != 0x7F) { j += 2; continue; }
      }
      break;
    }
    if (j > i) {
      std::string run = Convert(gbk.substr(i, j - i), "UTF-8", "GBK", nullptr);
      if (run.empty()) {
        // Some pair in the run has no mapping: fall back to one character at a time.
        for (size_t k = i; k < j;) {
          size_t n = static_cast<unsigned char>(gbk[k]) < 0x80 ? 1 : 2;
          std::string one = Convert(gbk.substr(k, n), "UTF-8", "GBK", nullptr);
          result += one.empty() ? "\xEF\xBF\xBD" : one;
          k += n;
        }
      } else {
        result += run;
      }
      i = j;
    }
    if (i < gbk.size() && j == i) {
      result += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return result;
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    g_autofree gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    return Convert(valid, "GBK", "UTF-8", "?");
  }
  return Convert(utf8, "GBK", "UTF-8", "?");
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
