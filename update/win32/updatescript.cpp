#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/selfpath.h"
#include "platform/win32/wide.h"
#include "update/leftovers.h"
#include "update/updatescript.h"

using fw::win32::Widen;

namespace {

// The script runs in the executable's folder and names files only by their
// names there: no folder name (space, &, %, ^, !, non-ASCII) ever passes
// through cmd's parser. Wine's cmd re-expands %...% and !...! inside
// substituted values, so quoting alone does not keep a folder name safe.
// The names reach it through environment variables; the executable's own
// name is the operator's choice and is plain. The script's text is ASCII
// whatever the code page.
// The renames are done by the program before it ends, where failures can be
// undone; the script only waits, starts and watches. It decides by what is
// on disk, never by exit codes: not every cmd sets them for its built-in
// commands. The old program holds its back-up open, unshared, until it ends:
// an append to it (of nothing) succeeds once it has ended. Start-up removes
// the back-up among its first acts: while it is there, the new version has
// not started. The new version's end is seen by a second script that waits
// for it (kWatchScript): a running image takes writers under wine, so the
// back-up's test cannot be used on it.
constexpr char kScript[] =
    "@echo off\r\n"
    "rem Starts a downloaded version of the program once the old one has\r\n"
    "rem ended, and puts the old one back when the new one does not start.\r\n"
    "setlocal EnableExtensions DisableDelayedExpansion\r\n"
    "set /a i=0\r\n"
    ":wait\r\n"
    "set ended=\r\n"
    "set ended=1 2>nul >>\"Launcher_back_up.exe\"\r\n"
    "if defined ended goto start\r\n"
    "set /a i+=1\r\n"
    "if %i% geq 30 goto start\r\n"
    "call :pause\r\n"
    "goto wait\r\n"
    ":start\r\n"
    "del \"Launcher_download.ended\" >nul 2>&1\r\n"
    "start \"\" /b cmd /d /q /c \"%MC_UPDATE_WATCH%\"\r\n"
    "set /a i=0\r\n"
    ":watch\r\n"
    "call :pause\r\n"
    "if not exist \"Launcher_back_up.exe\" goto end\r\n"
    "if exist \"Launcher_download.ended\" goto back\r\n"
    "set /a i+=1\r\n"
    "if %i% lss %MC_UPDATE_SECONDS% goto watch\r\n"
    ":back\r\n"
    "rem Ended, or not started in time: the new version is set aside\r\n"
    "rem (renaming works while it runs), the old one put back, the version\r\n"
    "rem recorded.\r\n"
    "move /y \"%MC_UPDATE_EXE%\" \"Launcher_download.refused.exe\" >nul 2>&1\r\n"
    "if exist \"%MC_UPDATE_EXE%\" goto end\r\n"
    "move /y \"Launcher_back_up.exe\" \"%MC_UPDATE_EXE%\" >nul 2>&1\r\n"
    "if not exist \"%MC_UPDATE_EXE%\" goto end\r\n"
    "echo %MC_UPDATE_VERSION%>\"%MC_UPDATE_REFUSED%\"\r\n"
    "del \"Launcher_download.ended\" \"%MC_UPDATE_WATCH%\" >nul 2>&1\r\n"
    "start \"\" \"%MC_UPDATE_EXE%\"\r\n"
    ":end\r\n"
    "del \"Launcher_update.bat\" >nul 2>&1\r\n"
    "exit /b 0\r\n"
    ":pause\r\n"
    "rem About a second; ping, since timeout.exe is not on every system.\r\n"
    "ping -n 2 127.0.0.1 >nul 2>&1\r\n"
    "exit /b 0\r\n";

// Beside the hand-over: starts the new version and waits for it. When it
// ends with the back-up still there, its start-up never got that far: the
// marker tells the hand-over at once. Named per hand-over under the download
// prefix: the new version's start-up removes it, so a cmd still waiting here
// (for a game that runs for hours) finds no line of a later hand-over's
// script to go on with.
constexpr char kWatchScript[] =
    "@echo off\r\n"
    "start \"\" /wait \"%MC_UPDATE_EXE%\"\r\n"
    "if exist \"Launcher_back_up.exe\" echo ended>\"Launcher_download.ended\"\r\n";
static_assert(std::string_view(kBackUpName) == "Launcher_back_up.exe" &&
                  std::string_view(kUpdateScriptName) == "Launcher_update.bat" &&
                  std::string_view(kDownloadPrefix) == "Launcher_download.",
              "the script names these files itself");

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const char* name) {
  return !folder.empty() && folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

bool WriteWholeFile(const std::string& path, const char* text, DWORD size) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text, size, &written, nullptr) && written == size;
  if (!CloseHandle(file)) ok = false;
  return ok;
}

void SetVariable(const wchar_t* name, const std::string& value) {
  SetEnvironmentVariableW(name, Widen(value).c_str());
}

bool Rename(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}

}  // namespace

bool WriteUpdateScript(const HandOver& handOver) {
  const std::string exePath = fw::ExecutablePath();
  const std::string exeFolder = fw::ExecutableFolder();
  const DWORD attributes = exePath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Widen(exePath).c_str());
  if (exeFolder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(stderr, "update: the running executable's file is unknown or gone; no hand-over\n");
    return false;
  }
  const std::string scriptPath = Join(exeFolder, kUpdateScriptName);
  const std::string backUpPath = Join(exeFolder, kBackUpName);
  if (!WriteWholeFile(scriptPath, kScript, sizeof kScript - 1)) {
    std::fprintf(stderr, "update: cannot write %s: error %lu; no hand-over\n", scriptPath.c_str(), GetLastError());
    return false;
  }
  const std::string watchName = std::string(kDownloadPrefix) + "watch." + std::to_string(GetCurrentProcessId()) +
                                ".bat";
  const std::string watchPath = Join(exeFolder, watchName.c_str());
  if (!WriteWholeFile(watchPath, kWatchScript, sizeof kWatchScript - 1)) {
    std::fprintf(stderr, "update: cannot write %s: error %lu; no hand-over\n", watchPath.c_str(), GetLastError());
    DeleteFileW(Widen(scriptPath).c_str());
    return false;
  }
  // Hidden, like the running program's other helpers.
  for (const std::string& path : {scriptPath, watchPath}) SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
  auto removeScripts = [&] {
    DeleteFileW(Widen(scriptPath).c_str());
    DeleteFileW(Widen(watchPath).c_str());
  };

  // A running program's file can be renamed, not replaced: this one moves
  // aside as the back-up and the download takes its name.
  if (!Rename(exePath, backUpPath)) {
    std::fprintf(stderr, "update: cannot rename %s: error %lu; no hand-over\n", exePath.c_str(), GetLastError());
    removeScripts();
    return false;
  }
  if (!Rename(handOver.downloadPath, exePath)) {
    std::fprintf(stderr, "update: cannot move %s into place: error %lu; no hand-over\n",
                 handOver.downloadPath.c_str(), GetLastError());
    Rename(backUpPath, exePath);
    removeScripts();
    return false;
  }

  SetVariable(L"MC_UPDATE_WATCH", watchName);
  SetVariable(L"MC_UPDATE_EXE", NameOf(exePath));
  SetVariable(L"MC_UPDATE_REFUSED", NameOf(RefusedUpdatePath(exePath)));
  SetVariable(L"MC_UPDATE_VERSION", handOver.version);
  SetVariable(L"MC_UPDATE_SECONDS", std::to_string(handOver.startSeconds < 1 ? 1 : handOver.startSeconds));

  // Held, not inherited, until this process ends: the script waits for the
  // back-up to accept a writer. Without it the script starts the new version
  // at once, which is only early, not wrong.
  const HANDLE held = CreateFileW(Widen(backUpPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);

  // The script by its plain name, run in its own folder.
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  std::wstring cmd = length > 0 && length < MAX_PATH ? std::wstring(system, length) + L"\\cmd.exe" : L"cmd.exe";
  std::wstring commandLine = L"cmd.exe /d /q /c " + Widen(kUpdateScriptName);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, Widen(exeFolder).c_str(), &startup,
                      &process)) {
    std::fprintf(stderr, "update: cannot start %s: error %lu; no hand-over\n", scriptPath.c_str(), GetLastError());
    // Nothing runs that would bring the program back: put it back now.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    Rename(exePath, handOver.downloadPath);
    Rename(backUpPath, exePath);
    removeScripts();
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::fflush(stderr);
  _exit(0);
}
