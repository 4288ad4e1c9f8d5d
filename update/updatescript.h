#pragma once
// Hand-over to a downloaded executable: the running file cannot be replaced
// while in use by this process, so a detached sh script does it after we end.
#include <string>

#include "update/leftovers.h"

// Writes "Launcher_update.bat" into the current directory and starts it
// detached with /bin/sh; the script waits for this process to end, renames the
// executable to "Launcher_back_up.exe" in its folder, renames `downloadPath`
// to the executable's path, makes it executable and starts it from its folder.
// On success the process ends at once (_exit(0), no normal shutdown) and this
// never returns. It returns false when the script could not be written or
// started; the download is then left where it is.
bool WriteUpdateScript(const std::string& downloadPath);
