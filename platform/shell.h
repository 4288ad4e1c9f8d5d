#pragma once
// Opening an address in the user's browser.
#include <functional>
#include <string>
#include <string_view>

namespace fw {

enum class OpenResult {
  kOpened,
  kRefused,  // not an http or https address
  kFailed,   // no handler took it (the reason went to standard error)
};

// Opens `url` (UTF-8) with the desktop's default handler. Only http:// and
// https:// addresses are opened (page script can set link addresses);
// anything else is refused.
OpenResult ShellOpen(std::string_view url);

// Starts the program at `path` anew as a process of its own: no arguments,
// this process's environment and current directory, and no descriptors
// but standard input, output and error. False when it could not start
// (the reason goes to standard error).
bool StartProcess(const std::string& path);

// Test seam: when set, accepted addresses go to the opener instead of the
// desktop; its false is a failure. Pass an empty function to restore.
using ShellOpener = std::function<bool(const std::string&)>;
void SetShellOpener(ShellOpener opener);

}  // namespace fw
