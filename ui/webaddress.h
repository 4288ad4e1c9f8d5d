#pragma once
#include <string_view>

namespace site {

// An http or https address (the scheme in any letter case) naming a host,
// without spaces or control characters. The client and the packaging tool's
// checks hold addresses to this one rule. Pure: the packaging tool links it
// without the browser's libraries.
bool IsWebAddress(std::string_view uri);

}  // namespace site
