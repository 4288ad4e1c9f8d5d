#pragma once
// Hand-over to a downloaded executable: the running file cannot be replaced
// while in use by this process, so a detached script (sh, or cmd on Windows)
// finishes it after we end.
#include <string>

#include "update/leftovers.h"

struct HandOver {
  std::string downloadPath;  // the verified new version
  std::string version;       // the version it was signed as, "MAIN.MINOR"
  // How long the new version has to get through the start of its start-up
  // (which removes the back-up) before the old one is put back.
  int startSeconds = 60;
};

// Gives the download the executable's permission bits, writes
// "Launcher_update.bat" into the current directory and starts it detached
// with /bin/sh. The script waits for this process to end, renames the
// executable to "Launcher_back_up.exe" in its folder, renames the download to
// the executable's path and starts it from its folder. When the new version
// ends, or has not removed the back-up within `startSeconds`, the script
// stops it, puts the back-up back, records the version beside the executable
// (RefusedUpdatePath) and starts the old version again.
// On Windows this process does both renames itself before it ends (a running
// program's file can be renamed), the script lives beside the executable, and
// a new version that ends without having removed the back-up is taken back
// as soon as it has ended; one still running without having removed it
// after `startSeconds` is set aside while it runs, not stopped.
// On success the process ends at once (_exit(0), no normal shutdown) and this
// never returns. It returns false, saying why on standard error, when the
// script could not be written or started; the executable is then as it was
// and the download is left where it is.
bool WriteUpdateScript(const HandOver& handOver);
