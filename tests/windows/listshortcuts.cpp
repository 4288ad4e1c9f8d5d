// Prints "<file name>\t<target>" (UTF-8) for every .lnk in the folder given
// as the only argument, read by the client's own shell-link reader: the
// start-up tests see the shortcuts as the client sees them.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "package/shortcut.h"
#include "platform/win32/wide.h"

using fw::win32::Narrow;
using fw::win32::Widen;

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) {
    std::fprintf(stderr, "usage: list_shortcuts FOLDER\n");
    return 2;
  }
  const std::string folder = Narrow(argv[1]);
  LocalFree(argv);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(folder + "\\*.lnk").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int unreadable = 0;
  do {
    const std::string name = Narrow(found.cFileName);
    std::string target;
    if (shortcut::ReadShortcutTarget(folder + "\\" + name, target)) {
      const std::string line = name + "\t" + target + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
    } else {
      std::fprintf(stderr, "cannot read %s\n", name.c_str());
      ++unreadable;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return unreadable ? 1 : 0;
}
