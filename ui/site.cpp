#include "ui/site.h"

#include "ui/siteof.h"

#include <algorithm>
#include <optional>

namespace site {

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
