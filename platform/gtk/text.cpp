// GBK through GLib's iconv.
#include <glib.h>

#include "platform/backend.h"

namespace fw::backend {

namespace {

bool Convert(std::string_view in, const char* to, const char* from, const char* fallback, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  gsize written = 0;
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* converted = g_convert_with_fallback(in.data(), static_cast<gssize>(in.size()), to, from,
                                                        fallback, nullptr, &written, &error);
  // The error says only which byte failed; callers fall back per character.
  if (!converted) return false;
  out.assign(converted, written);
  return true;
}

}  // namespace

bool GbkRunToUtf8(std::string_view gbk, std::string& out) { return Convert(gbk, "UTF-8", "GBK", nullptr, out); }

std::string ValidUtf8ToGbk(std::string_view utf8) {
  std::string out;
  Convert(utf8, "GBK", "UTF-8", "?", out);
  return out;
}

}  // namespace fw::backend
