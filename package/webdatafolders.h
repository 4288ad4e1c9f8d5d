#pragma once
// Where the browser keeps this client's web data.
#include <string>

namespace app {

struct WebDataFolders {
  std::string data;   // $XDG_DATA_HOME/<file name>: cookies, local storage, IndexedDB
  std::string cache;  // $XDG_CACHE_HOME/<file name>
};

// Named after the executable's whole file name, extension included, so two
// executables of different names ("Game.one", "Game.two") never share
// cookies or cache. A name without "." gives the folder its base name gave
// before ("Launcher"), so players of such clients keep their logins. Empty
// folders when the path has no file name.
WebDataFolders WebDataFoldersOf(const std::string& executablePath);

}  // namespace app
