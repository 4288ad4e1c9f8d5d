#pragma once
// The names the self-update gives the files it writes into the current
// directory, and their removal at the next start. Only these names are ever
// written, so start-up can remove every leftover without knowing the skin's
// update settings (it runs before the package is read).
#include <string>

// The hand-over: the script, and the old executable's new name.
constexpr char kUpdateScriptName[] = "Launcher_update.bat";
constexpr char kBackUpName[] = "Launcher_back_up.exe";
// Every download (version file, signature, executable) is written under this
// prefix; a download the process could not finish or remove (killed, power
// cut) is therefore recognised by name.
constexpr char kDownloadPrefix[] = "Launcher_download.";

// "Launcher_download.<tick>.<file name>" in `dir`: one name per file of one check.
std::string DownloadPath(const std::string& dir, const std::string& tick, const std::string& fileName);

// Removes the script, the back-up and every download leftover from `dir`.
// Failures are ignored: a leftover that stays is removed at a later start.
void RemoveUpdateLeftovers(const std::string& dir);
