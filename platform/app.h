#pragma once
// The application object: one instance, run from main. InitInstance is the
// whole run; ExitInstance gives the process exit status.
#include <string>

namespace fw {

class App {
 public:
  App();
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Opens the display (X11 backend; a missing display is not fatal, message
  // boxes then fall back to standard error), runs InitInstance, then returns ExitInstance.
  int Run(int argc, char** argv);

  virtual bool InitInstance() { return false; }
  virtual int ExitInstance() { return 0; }

  bool HasDisplay() const { return m_hasDisplay; }
  // Why there is no display, for the player: on X11 the DISPLAY that is
  // unset or cannot be opened. Windows always has its desktop.
  static std::string NoDisplayReason();

  static App* Get();

 private:
  bool m_hasDisplay = false;
};

}  // namespace fw
