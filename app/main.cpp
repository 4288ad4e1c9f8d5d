#include "app/launcherapp.h"
#include "platform/selfpath.h"

int main(int argc, char** argv) {
  // Remembered before another copy's update can rename a new build over the
  // file: re-login and the update start the program again by this path.
  fw::ExecutablePath();
  LauncherApp app;
  return app.Run(argc, argv);
}
