// The client's own folders on Windows, in the user's local application
// data: a machine's cookies and caches never roam with the profile.
#include <windows.h>
#include <shlobj.h>

#include "package/webdatafolders.h"
#include "platform/selfpath.h"
#include "platform/win32/wide.h"

namespace app {

WebDataFolders WebDataFoldersOf(const std::string& executablePath) {
  const std::string name = WebDataFolderName(executablePath);
  if (name.empty()) return {};
  PWSTR local = nullptr;
  std::string root;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) root = fw::win32::Narrow(local);
  CoTaskMemFree(local);
  if (root.empty()) return {};
  const std::string data = fw::JoinPath(root, name);
  return {data, fw::JoinPath(data, "Cache")};
}

}  // namespace app
