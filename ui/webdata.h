#pragma once
// Why a browser engine cannot keep web data. The engine's own folder set-up
// lives with its backend (ui/webkit/webdata.h); start-up only needs this.
#include <string>

namespace webdata {

// Why web data cannot be kept: what failed, on which path, in the system's words.
struct StorageProblem {
  std::string what;    // "cannot create the folder", ...
  std::string path;
  std::string reason;  // errno text
};

}  // namespace webdata
