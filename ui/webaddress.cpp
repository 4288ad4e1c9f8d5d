#include "ui/webaddress.h"

#include <algorithm>
#include <cctype>

namespace site {

bool IsWebAddress(std::string_view uri) {
  const auto startsWith = [&](std::string_view prefix) {
    if (uri.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(uri[i])) != prefix[i]) return false;
    return true;
  };
  const std::size_t hostAt = startsWith("http://") ? 7 : startsWith("https://") ? 8 : 0;
  if (hostAt == 0 || hostAt == uri.size() || std::string_view("/?#").find(uri[hostAt]) != std::string_view::npos)
    return false;
  // Spaces and control characters are never part of an address a page
  // names (engines encode them), only of a mistyped one.
  return std::none_of(uri.begin(), uri.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

}  // namespace site
