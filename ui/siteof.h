#pragma once
// The site of one web address: its scheme and registrable domain, both in
// lower case (the whole host for IP addresses and names without a public
// suffix). Each platform reads addresses with its own parser
// (ui/siteof.cpp: GLib and libsoup's public suffix list; ui/siteof_win32.cpp:
// the system's IUri); ui/site.cpp builds the rules on it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace site {

using Site = std::pair<std::string, std::string>;  // scheme, registrable domain

// Nothing for an address that is not a web address or names no host.
std::optional<Site> SiteOf(std::string_view address);

}  // namespace site
