#pragma once
// Where the browser keeps this client's web data.
#include <string>

namespace app {

struct WebDataFolders {
  // Linux: $XDG_DATA_HOME/<file name> (cookies, local storage, IndexedDB)
  // and $XDG_CACHE_HOME/<file name>. Windows: %LOCALAPPDATA%\<file name>
  // and its "Cache" folder.
  std::string data;
  std::string cache;
};

// Named after the executable's whole file name, extension included, so two
// executables of different names ("Game.one", "Game.two") never share
// cookies or cache. A name without "." gives the folder its base name gave
// before ("Launcher"), so players of such clients keep their logins. Empty
// folders when the path has no file name, or the user's folders are unknown.
WebDataFolders WebDataFoldersOf(const std::string& executablePath);

// The name of those folders: the executable's file name; empty when it has
// none ("", ".", "..": the bare folder would be shared with every program).
std::string WebDataFolderName(const std::string& executablePath);

}  // namespace app
