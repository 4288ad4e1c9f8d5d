#pragma once
// Opening an address in the user's browser.
#include <functional>
#include <string>
#include <string_view>

namespace fw {

// Opens `url` (UTF-8) with the desktop's default handler. Only http:// and
// https:// addresses are opened (page script can set link addresses);
// anything else is refused and false returned.
bool ShellOpen(std::string_view url);

// Test seam: when set, accepted addresses go to the opener instead of the
// desktop. Pass an empty function to restore.
using ShellOpener = std::function<bool(const std::string&)>;
void SetShellOpener(ShellOpener opener);

}  // namespace fw
