#include "platform/text.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>

namespace fw {

namespace {

// One iconv descriptor per direction and thread, opened on first use: opening
// one looks up and loads the character tables, which costs more than most of
// the short texts converted. A descriptor holds state, so threads never share
// one (the update worker reads packages too).
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(g_iconv_open(to, from)) {}
  ~Converter() {
    if (IsOpen()) g_iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool IsOpen() const { return m_cd != reinterpret_cast<GIConv>(-1); }

  // Converts `in` from its start as far as it is valid and representable,
  // appending to `out`. Returns the count of input bytes converted: all of
  // them, or the offset of the first character that could not be.
  std::size_t AppendPrefix(std::string_view in, std::string& out) {
    if (!IsOpen()) return 0;
    // A conversion stopped by an error leaves the state where it stopped.
    g_iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    gchar* inp = const_cast<gchar*>(in.data());
    gsize inLeft = in.size();
    char buffer[1024];
    while (inLeft > 0) {
      gchar* outp = buffer;
      gsize outLeft = sizeof buffer;
      const gsize rc = g_iconv(m_cd, &inp, &inLeft, &outp, &outLeft);
      const int error = errno;
      out.append(buffer, static_cast<std::size_t>(outp - buffer));
      // E2BIG: the buffer is full, go on; anything else stops at the
      // character that failed. A count of inexact conversions is no error
      // for iconv, but the text must not change silently.
      if (rc == static_cast<gsize>(-1) ? error != E2BIG : rc != 0) break;
    }
    return in.size() - inLeft;
  }

 private:
  GIConv m_cd;
};

Converter& GbkDecoder() {
  thread_local Converter converter("UTF-8", "GBK");
  return converter;
}

Converter& GbkEncoder() {
  thread_local Converter converter("GBK", "UTF-8");
  return converter;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  std::string result;
  Converter& decoder = GbkDecoder();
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
    // A pair of the right shape that GBK does not map becomes one U+FFFD;
    // the rest of the run still converts.
    while (i < j) {
      i += decoder.AppendPrefix(gbk.substr(i, j - i), result);
      if (i < j) {
        result += kReplacement;
        i += static_cast<unsigned char>(gbk[i]) < 0x80 ? 1 : 2;
      }
    }
    // A byte that opens no character.
    if (i < gbk.size() && j == i) {
      result += kReplacement;
      ++i;
    }
  }
  return result;
}

std::string Utf8ToGbk(std::string_view utf8) {
  g_autofree gchar* repaired = nullptr;
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    // Bytes that are not UTF-8, and U+0000, become U+FFFD and so "?".
    repaired = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    utf8 = repaired;
  }
  Converter& encoder = GbkEncoder();
  if (!encoder.IsOpen()) return {};
  std::string result;
  size_t i = 0;
  while (i < utf8.size()) {
    // iconv decodes UTF-8 ahead of what it encodes, and a stop makes it
    // decode again up to the character that failed: pieces of a few dozen
    // characters keep a text full of them linear.
    size_t end = std::min(utf8.size(), i + 64);
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    i += encoder.AppendPrefix(utf8.substr(i, end - i), result);
    if (i < end) {
      result += '?';  // a character GBK cannot hold
      i = static_cast<size_t>(g_utf8_next_char(utf8.data() + i) - utf8.data());
    }
  }
  return result;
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
