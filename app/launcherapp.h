#pragma once
#include "platform/app.h"

class LauncherApp : public fw::App {
 public:
  bool InitInstance() override;
  int ExitInstance() override;
 private:
  int m_exitCode = 1;
};
