#pragma once
// Sites of web addresses, without the engine: which addresses are web
// addresses, which two are of one site, and the set of sites a browser's
// host object answers. Pure (each platform's URI parser and suffix list,
// ui/siteof.h; no display), so the rules are tested on their own.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/webaddress.h"

namespace site {


// Both web addresses (or origins, "http://host:port") of one site: the same
// scheme and the same registrable domain (the whole host for IP addresses
// and names without a public suffix), in any letter case; ports do not count.
bool SameSite(std::string_view a, std::string_view b);

// The sites a host object answers: the site of the address its owner opens,
// plus the sites that opening load's own server redirects lead to (game
// portals redirect the configured address to a game server of another
// domain). Later loads add nothing, whatever they are redirected to.
class HostScope {
 public:
  // Anchors the scope at `url`'s site, empty when it is no web address.
  // Before the owner opens it: the next load of the top document that
  // starts after a navigation to that site is the opening one.
  void Reset(std::string_view url);
  bool Contains(std::string_view url) const;

  // What the engine reports: a navigation the top document or a frame is
  // about to make (it does not say whose), and the top document's loads
  // (their start names no address: the engine still shows the old one).
  void OnNavigation(std::string_view url);
  void OnTopLoadStarted();
  void OnTopRedirected(std::string_view url);
  // Committed or failed, at `url`.
  void OnTopLoadEnded(std::string_view url);

 private:
  enum class Opening { kWaiting, kAsked, kLoading, kDone };
  std::vector<std::pair<std::string, std::string>> m_sites;  // scheme, registrable domain
  Opening m_opening = Opening::kDone;
};

}  // namespace site
