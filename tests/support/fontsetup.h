#pragma once
// Private font setups: a fontconfig configuration that knows only the font
// files it is given, for tests of what a machine without some fonts shows.
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace testsupport {

// An installed font file with a glyph for `has` and none for `lacks` (0: no
// condition), or empty when the machine has none.
std::string InstalledFontFile(unsigned has, unsigned lacks = 0);

// A folder with links to `fontFiles` and a configuration file naming that
// folder alone (its cache in the folder too). Point FONTCONFIG_FILE at
// ConfigFile() before fontconfig reads its configuration.
class PrivateFonts {
 public:
  explicit PrivateFonts(const std::vector<std::string>& fontFiles);
  const std::string& ConfigFile() const { return m_config; }

 private:
  TempDir m_dir{"fonts"};
  std::string m_config;
};

}  // namespace testsupport
