// The version file's line and version, and the version a signature's
// trusted comment names, as the update check reads them.
#include <cstdint>
#include <string>

#include "update/versionrules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  // The line is a piece of the file, of one line and within fgets' limit.
  const std::string line = VersionFileLine(text);
  if (line.size() > 126 || line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
      text.find(line) == std::string::npos) {
    __builtin_trap();
  }
  const auto [main, minor] = ParseVersion(text.c_str());
  // A version is never newer than itself.
  if (IsNewerVersion(main, minor, main, minor)) __builtin_trap();

  std::pair<int, int> signedVersion{-1, -1};
  if (ParseSignedVersion(text, signedVersion)) {
    // Only digits are accepted, so the value is never negative, and the
    // field it came from is really in the text.
    if (signedVersion.first < 0 || signedVersion.second < 0) __builtin_trap();
    if (text.find("version:") == std::string::npos) __builtin_trap();
  }
  return 0;
}
