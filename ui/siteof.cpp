#include "ui/siteof.h"

#include <glib.h>
#include <libsoup/soup.h>

#include "ui/webaddress.h"

namespace site {

std::optional<Site> SiteOf(std::string_view address) {
  if (!IsWebAddress(address)) return std::nullopt;
  const std::string text(address);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host || !*host) return std::nullopt;
  g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  g_autofree char* lower = g_ascii_strdown(host, -1);
  // IP addresses and names without a public suffix have no base domain:
  // the host is its own site.
  g_autoptr(GError) tldError = nullptr;
  const char* base = soup_tld_get_base_domain(lower, &tldError);
  return Site(scheme, base ? base : lower);
}

}  // namespace site
