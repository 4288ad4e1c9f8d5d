#pragma once
// The desktop around the game window in end-to-end tests: helper programs
// the test starts (tray host, window manager), and what X says about
// windows (map and window-manager states, frames, the tray's contents).
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/launcher/clientprocess.h"

namespace desktop {

// A program started by the test; stopped and reaped by its PID on destruction.
class Helper {
 public:
  // Its standard error goes to `errPath` when given, else nowhere.
  Helper(const std::vector<std::string>& argv, const std::string& home = "", const std::string& errPath = "");
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  pid_t pid() const { return m_pid; }
  bool Running();
  int status() const { return m_status; }  // the wait status once it ended

 private:
  pid_t m_pid = -1;
  bool m_ended = false;
  int m_status = 0;
};

// trayer docked along the bottom edge, reserving `height` pixels there
// through a strut, painted in `tint`. Ready once it owns the tray selection.
class Trayer {
 public:
  explicit Trayer(unsigned tint, int height = 24);
  bool ready() const { return m_ready; }
  // What was seen last while waiting for it, for a failure's message.
  const std::string& seen() const { return m_seen; }
  unsigned long panel() const { return m_panel; }  // the X window the icons go into

 private:
  std::unique_ptr<Helper> m_proc;
  bool m_ready = false;
  std::string m_seen;
  unsigned long m_panel = 0;
};

// openbox without session management, its settings folder in `home`.
// Ready once it announces itself on the root window.
class Openbox {
 public:
  explicit Openbox(const std::string& home);
  ~Openbox();
  bool ready() const { return m_ready; }

 private:
  std::unique_ptr<Helper> m_proc;
  bool m_ready = false;
};

// Whether a program owns the tray selection of screen 0.
bool TrayHostPresent();
// _NET_WORKAREA of the first desktop as x, y, width, height (empty without a window manager).
std::vector<int> WorkArea();

// The window's position on the root window and its size (xwininfo).
e2e::Geometry Frame(unsigned long window);
bool Viewable(unsigned long window);
bool OverrideRedirect(unsigned long window);
// "Normal", "Iconic", "Withdrawn", or "" when the window has no WM_STATE.
std::string WmState(unsigned long window);
// Whether the window's type is _NET_WM_WINDOW_TYPE_DIALOG.
bool IsDialog(unsigned long window);
// The atoms of _NET_WM_STATE, space separated.
std::string NetWmState(unsigned long window);
// The window and every window beneath it.
std::vector<unsigned long> Subtree(unsigned long window);

// Mapped windows of `pid` (by _NET_WM_PID).
std::vector<unsigned long> VisibleWindowsOf(pid_t pid);

// Sends keys to `window` after giving it the input focus.
void KeysTo(unsigned long window, const std::string& keys);

}  // namespace desktop
