// Prints "<file name>\t<target>\t<icon file>" (UTF-8) for every .lnk in the
// folder given as the only argument, the target read by the client's own
// shell-link reader (the start-up tests see the shortcuts as the client
// sees them), the icon's location by the shell's IShellLinkW.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "package/shortcut.h"
#include "platform/win32/wide.h"

using fw::win32::Narrow;
using fw::win32::Widen;

namespace {

std::string IconLocation(const std::string& path) {
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  wchar_t location[MAX_PATH * 2] = {};
  int index = 0;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(Widen(path).c_str(), STGM_READ))) {
    link->GetIconLocation(location, int(std::size(location)), &index);
  }
  if (file) file->Release();
  if (link) link->Release();
  return Narrow(location);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) {
    std::fprintf(stderr, "usage: list_shortcuts FOLDER\n");
    return 2;
  }
  const std::string folder = Narrow(argv[1]);
  LocalFree(argv);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(folder + "\\*.lnk").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int unreadable = 0;
  do {
    const std::string name = Narrow(found.cFileName);
    std::string target;
    if (shortcut::ReadShortcutTarget(folder + "\\" + name, target)) {
      const std::string line = name + "\t" + target + "\t" + IconLocation(folder + "\\" + name) + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
    } else {
      std::fprintf(stderr, "cannot read %s\n", name.c_str());
      ++unreadable;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return unreadable ? 1 : 0;
}
