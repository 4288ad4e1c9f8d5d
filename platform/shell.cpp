#include "platform/shell.h"

#include <gio/gio.h>

#include <cctype>

namespace fw {

namespace {
ShellOpener& Opener() {
  static ShellOpener opener;
  return opener;
}

bool HasWebScheme(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}
}  // namespace

void SetShellOpener(ShellOpener opener) { Opener() = std::move(opener); }

bool ShellOpen(std::string_view url) {
  if (!HasWebScheme(url)) return false;
  const std::string u(url);
  if (Opener()) return Opener()(u);
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri(u.c_str(), nullptr, &error);
  if (error) g_clear_error(&error);
  return ok;
}

}  // namespace fw
