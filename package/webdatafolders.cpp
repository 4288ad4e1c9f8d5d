#include "package/webdatafolders.h"

#include <glib.h>

#include "platform/selfpath.h"

namespace app {

WebDataFolders WebDataFoldersOf(const std::string& executablePath) {
  const std::string name = fw::FileName(executablePath);
  // The bare data folder would be shared with every other program.
  if (name.empty() || name == "." || name == "..") return {};
  g_autofree gchar* data = g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr);
  g_autofree gchar* cache = g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr);
  return {data, cache};
}

}  // namespace app
