#include "ui/site.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <optional>

namespace site {

namespace {

using Site = std::pair<std::string, std::string>;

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

}  // namespace

bool SameSite(std::string_view a, std::string_view b) {
  const auto first = SiteOf(a);
  return first && first == SiteOf(b);
}

void HostScope::Reset(std::string_view url) {
  m_sites.clear();
  if (auto s = SiteOf(url)) m_sites.push_back(*s);
  m_opening = m_sites.empty() ? Opening::kDone : Opening::kWaiting;
}

bool HostScope::Contains(std::string_view url) const {
  const auto s = SiteOf(url);
  return s && std::find(m_sites.begin(), m_sites.end(), *s) != m_sites.end();
}

void HostScope::OnNavigation(std::string_view url) {
  // A blank page the owner shows first is no navigation to the scope's site.
  if (m_opening == Opening::kWaiting && Contains(url)) m_opening = Opening::kAsked;
}

void HostScope::OnTopLoadStarted() {
  if (m_opening == Opening::kAsked)
    m_opening = Opening::kLoading;
  else if (m_opening == Opening::kLoading)
    m_opening = Opening::kDone;  // another load took the opening one's place
}

void HostScope::OnTopRedirected(std::string_view url) {
  if (m_opening != Opening::kLoading) return;
  if (auto s = SiteOf(url); s && !Contains(url)) m_sites.push_back(*s);
}

void HostScope::OnTopLoadEnded(std::string_view url) {
  // Only the opening load's own end: a blank page's late failure is not it.
  if (m_opening == Opening::kLoading && Contains(url)) m_opening = Opening::kDone;
}

}  // namespace site
