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

// Beside the executable, and kept across starts (no leftover): the version
// the hand-over took back because it did not start here, so that this build
// does not fetch and install it again and again. Named after the
// executable's base name ("Launcher_refused_update.txt" for "Launcher"),
// since two clients in one folder update from different servers.
constexpr char kRefusedUpdateSuffix[] = "_refused_update.txt";
std::string RefusedUpdatePath(const std::string& executablePath);

// "Launcher_download.<tick>.<file name>" in `dir`: one name per file of one check.
std::string DownloadPath(const std::string& dir, const std::string& tick, const std::string& fileName);

// Removes the script, the back-up and every download leftover from `dir`.
// Failures are ignored: a leftover that stays is removed at a later start.
void RemoveUpdateLeftovers(const std::string& dir);
