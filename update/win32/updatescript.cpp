#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/selfpath.h"
#include "platform/win32/wide.h"
#include "update/leftovers.h"
#include "update/updatescript.h"

using fw::win32::Widen;

namespace {

// Paths reach the script only through environment variables read with
// delayed expansion (!NAME!), which substitutes after the line is parsed:
// no character of a path (space, &, %, ^, !, non-ASCII) changes what cmd
// does, and the script's own text stays ASCII whatever the code page.
// A running program's file can be renamed but not opened for writing, so an
// append of nothing tells whether the program still runs. Start-up removes
// the back-up among its first acts: while the back-up is there, the new
// version has not started.
constexpr char kScript[] =
    "@echo off\r\n"
    "rem Hands over to a downloaded version of the program, and takes the old\r\n"
    "rem one back when the new one does not start.\r\n"
    "setlocal EnableExtensions EnableDelayedExpansion\r\n"
    "set /a i=0\r\n"
    ":wait\r\n"
    "type nul >>\"!MC_UPDATE_EXE!\" 2>nul && goto swap\r\n"
    "set /a i+=1\r\n"
    "if !i! geq 10 goto swap\r\n"
    "call :pause\r\n"
    "goto wait\r\n"
    ":swap\r\n"
    "cd /d \"!MC_UPDATE_DIR!\" || goto end\r\n"
    "move /y \"!MC_UPDATE_EXE!\" \"!MC_UPDATE_BACKUP!\" >nul 2>&1 || goto end\r\n"
    "move /y \"!MC_UPDATE_DOWNLOAD!\" \"!MC_UPDATE_EXE!\" >nul 2>&1 || goto restore\r\n"
    "start \"\" /D \"!MC_UPDATE_DIR!\" \"!MC_UPDATE_EXE!\"\r\n"
    "set /a i=0\r\n"
    ":watch\r\n"
    "call :pause\r\n"
    "if not exist \"!MC_UPDATE_BACKUP!\" goto end\r\n"
    "set /a i+=1\r\n"
    "if !i! geq !MC_UPDATE_SECONDS! goto refuse\r\n"
    "type nul >>\"!MC_UPDATE_EXE!\" 2>nul && goto refuse\r\n"
    "goto watch\r\n"
    ":refuse\r\n"
    "rem A new version that still runs is renamed aside; the old one is put back.\r\n"
    "move /y \"!MC_UPDATE_EXE!\" \"!MC_UPDATE_DOWNLOAD!\" >nul 2>&1\r\n"
    "if not exist \"!MC_UPDATE_BACKUP!\" goto end\r\n"
    "move /y \"!MC_UPDATE_BACKUP!\" \"!MC_UPDATE_EXE!\" >nul 2>&1 || goto end\r\n"
    ">\"!MC_UPDATE_REFUSED!\" echo(!MC_UPDATE_VERSION!\r\n"
    "start \"\" /D \"!MC_UPDATE_DIR!\" \"!MC_UPDATE_EXE!\"\r\n"
    "goto end\r\n"
    ":restore\r\n"
    "move /y \"!MC_UPDATE_BACKUP!\" \"!MC_UPDATE_EXE!\" >nul 2>&1\r\n"
    "start \"\" /D \"!MC_UPDATE_DIR!\" \"!MC_UPDATE_EXE!\"\r\n"
    ":end\r\n"
    "del \"!MC_UPDATE_SCRIPT!\" >nul 2>&1\r\n"
    "exit /b 0\r\n"
    ":pause\r\n"
    "rem About a second; ping, since timeout.exe is not on every system.\r\n"
    "ping -n 2 127.0.0.1 >nul 2>&1\r\n"
    "exit /b 0\r\n";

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

}  // namespace

bool WriteUpdateScript(const HandOver& handOver) {
  const std::string dir = fw::CurrentDirectory();
  const std::string exePath = fw::ExecutablePath();
  const std::string exeFolder = fw::ExecutableFolder();
  const DWORD attributes = exePath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Widen(exePath).c_str());
  if (dir.empty() || exeFolder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(stderr, "update: the running executable's file is unknown or gone; no hand-over\n");
    return false;
  }
  const std::string scriptPath = Join(dir, kUpdateScriptName);
  if (!WriteWholeFile(scriptPath, kScript, sizeof kScript - 1)) {
    std::fprintf(stderr, "update: cannot write %s: error %lu; no hand-over\n", scriptPath.c_str(), GetLastError());
    return false;
  }
  // Hidden, like the running program's other helpers.
  SetFileAttributesW(Widen(scriptPath).c_str(), FILE_ATTRIBUTE_HIDDEN);

  SetVariable(L"MC_UPDATE_EXE", exePath);
  SetVariable(L"MC_UPDATE_BACKUP", Join(exeFolder, kBackUpName));
  SetVariable(L"MC_UPDATE_DOWNLOAD", handOver.downloadPath);
  SetVariable(L"MC_UPDATE_DIR", exeFolder);
  SetVariable(L"MC_UPDATE_REFUSED", RefusedUpdatePath(exePath));
  SetVariable(L"MC_UPDATE_VERSION", handOver.version);
  SetVariable(L"MC_UPDATE_SECONDS", std::to_string(handOver.startSeconds < 1 ? 1 : handOver.startSeconds));
  SetVariable(L"MC_UPDATE_SCRIPT", scriptPath);

  // The script by its plain name in its own folder: its path never passes
  // through cmd's command line.
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  std::wstring cmd = length > 0 && length < MAX_PATH ? std::wstring(system, length) + L"\\cmd.exe" : L"cmd.exe";
  std::wstring commandLine = L"cmd.exe /d /q /c " + Widen(kUpdateScriptName);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, Widen(dir).c_str(), &startup,
                      &process)) {
    std::fprintf(stderr, "update: cannot start %s: error %lu; no hand-over\n", scriptPath.c_str(), GetLastError());
    // Nothing runs that would bring the program back; keep this one alive.
    DeleteFileW(Widen(scriptPath).c_str());
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::fflush(stderr);
  _exit(0);
}
