// GBK through GLib's iconv.
#include <glib.h>

#include <algorithm>
#include <cerrno>

#include "platform/backend.h"
#include "platform/text.h"

namespace fw::backend {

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

}  // namespace

bool GbkRunToUtf8(std::string_view gbk, std::string& out) {
  out.clear();
  if (GbkDecoder().AppendPrefix(gbk, out) == gbk.size()) return true;
  out.clear();  // the caller falls back per character
  return false;
}

std::string ValidUtf8ToGbk(std::string_view utf8) {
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

}  // namespace fw::backend

namespace fw {

std::string DisplayPath(const std::string& path) {
  g_autofree gchar* shown = g_filename_display_name(path.c_str());
  return shown;
}

}  // namespace fw
