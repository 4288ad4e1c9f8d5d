#pragma once
// Checks a skin for what would go wrong only when a player starts the client.
#include <string>
#include <vector>

#include "tools/skinpackage.h"

namespace pack {

struct Finding {
  bool error = false;      // false: a warning
  std::string where;       // "section/key", or a package entry name
  std::string problem;
};

std::vector<Finding> Lint(SkinPackage& skin);

// "error: link2/url: ..." / "warning: ..."
std::string FormatFinding(const Finding& f);
bool HasErrors(const std::vector<Finding>& findings);

}  // namespace pack
