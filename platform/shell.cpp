// Which addresses go to the user's browser, and the test seam before the
// backend's opener.
#include "platform/shell.h"

#include <cctype>

#include "platform/backend.h"

namespace fw {

namespace {
// Built at the first use, so a caller that runs during static initialization still finds a
// constructed object.
ShellOpener& Opener() {
  static ShellOpener opener;
  return opener;
}

bool HasWebScheme(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      // Only the address is lowered, so the prefixes must be lower case. The cast matters: tolower
      // is undefined for a negative char.
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}
}  // namespace

void SetShellOpener(ShellOpener opener) { Opener() = std::move(opener); }

OpenResult ShellOpen(std::string_view url) {
  // Checked before the opener is chosen, so a test's opener gets no refused address either.
  if (!HasWebScheme(url)) return OpenResult::kRefused;
  const std::string u(url);
  if (Opener()) return Opener()(u) ? OpenResult::kOpened : OpenResult::kFailed;
  return backend::OpenWebAddress(u) ? OpenResult::kOpened : OpenResult::kFailed;
}

}  // namespace fw
