#include "app/launcherapp.h"

bool LauncherApp::InitInstance() { return false; }
int LauncherApp::ExitInstance() { return m_exitCode; }
