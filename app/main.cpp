#include "app/launcherapp.h"

int main(int argc, char** argv) {
  LauncherApp app;
  return app.Run(argc, argv);
}
