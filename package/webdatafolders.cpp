/*
 * Derives the browser's data and cache folders from the executable's file name, joined outside
 * Windows to GLib's per-user folders.
 */
#include "package/webdatafolders.h"

#include "platform/selfpath.h"

#ifndef _WIN32
#include <glib.h>
#endif

namespace app {

std::string WebDataFolderName(const std::string& executablePath) {
  const std::string name = fw::FileName(executablePath);
  return name == "." || name == ".." ? std::string() : name;
}

// The user's folders on Windows: package/win32/webdatafolders.cpp.
#ifndef _WIN32
WebDataFolders WebDataFoldersOf(const std::string& executablePath) {
  const std::string name = WebDataFolderName(executablePath);
  // Stops here because joining an empty name would point at the user's whole data folder.
  if (name.empty()) return {};
  return {fw::JoinPath(g_get_user_data_dir(), name), fw::JoinPath(g_get_user_cache_dir(), name)};
}
#endif

}  // namespace app
