#pragma once
// The packed client as a separate process on the test's X display, and what
// a person sees and does there: its windows, the screen's pixels, real
// pointer and key input (xdotool), and a backdrop window beneath it that
// counts the clicks that reach it.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "tests/support/testsupport.h"

namespace e2e {

// Runs `command` and returns what it printed on standard output.
std::string Capture(const std::string& command);
// Runs `command`; true when it exited with 0.
bool Run(const std::string& command);
// Polls `done` every 50 ms while GTK events are handled, for at most `ms`.
bool WaitUntil(const std::function<bool()>& done, int ms);

class Client {
 public:
  // Starts `exe` in `cwd` with HOME=`home` and `env` applied; output goes to files.
  Client(const std::string& exe, const std::string& cwd, const std::string& home,
         const std::vector<testsupport::EnvChange>& env = {});
  ~Client();  // kills the process if it still runs
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  pid_t pid() const { return m_pid; }
  bool Running();
  // Exit status after the process ended, -1 when it did not end within `ms`.
  int Wait(int ms);
  // X windows of the process that are mapped.
  std::vector<unsigned long> VisibleWindows() const;
  std::string Out() const;
  std::string Err() const;

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  bool m_ended = false;
  std::string m_io;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry WindowGeometry(unsigned long window);
std::string WindowName(unsigned long window);

// 0xRRGGBB of a screen pixel, as composed on the root window.
unsigned ScreenPixel(int x, int y);
bool ScreenPixelIs(int x, int y, unsigned rgb, int tolerance = 2);
// Saves the whole screen as PNG.
void SaveScreen(const std::string& path);

// Moves the pointer to (x, y) and clicks `button` `times` in a row.
void Click(int x, int y, int button = 1, int times = 1);
void Keys(const std::string& keys);  // xdotool key names, to the focused window

// A full-screen window in a known colour beneath everything that follows.
class Backdrop {
 public:
  explicit Backdrop(unsigned rgb);
  ~Backdrop();
  int clicks() const { return m_clicks; }

 private:
  void* m_window = nullptr;
  unsigned m_rgb;
  int m_clicks = 0;
  static int OnPress(void*, void*, void* self);
  static int OnDraw(void*, void* cr, void* self);
};

}  // namespace e2e
