#pragma once
// Where the browser keeps this client's web data.
#include <string>

namespace app {

struct WebDataFolders {
  std::string data;   // $XDG_DATA_HOME/<base name>: cookies, local storage, IndexedDB
  std::string cache;  // $XDG_CACHE_HOME/<base name>
};

// Named after the executable's base name (fw::BaseName), so two games
// packed as different executables never share cookies or cache. A file name
// that is all extension (".x") names its folders whole. Empty folders when
// the path has no file name.
WebDataFolders WebDataFoldersOf(const std::string& executablePath);

}  // namespace app
