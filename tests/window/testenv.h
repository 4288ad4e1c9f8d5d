#pragma once
// Helpers for window tests on a real X display (Xvfb with a compositor):
// real pointer input through XTest, screen pixels read back from the root
// window, and waiting on conditions with a deadline.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dc.h"
#include "platform/window.h"

namespace testenv {

// Runs the main loop until `done` or `ms` pass; returns done().
bool WaitFor(const std::function<bool()>& done, int ms = 3000);
// Runs the main loop for `ms` (lets the server and the compositor settle).
void Settle(int ms = 150);

// Real pointer input (XTest); each call is flushed and then the main loop runs briefly.
void MovePointer(int x, int y);
// A pointer move that is only sent, not waited for.
void XTestMove(int x, int y);
void ButtonDown(int button = 1);
void ButtonUp(int button = 1);
void Click(int x, int y);
// Real key press and release (XTest) of a GDK keysym, to the window with the X focus.
void PressKey(unsigned keysym);
// Gives `top` the X input focus.
void FocusX(fw::Window* top);

// What the screen shows (the compositor's output on the root window).
struct Shot {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes per pixel
  fw::COLORREF At(int sx, int sy) const;  // screen coordinates
  bool SavePng(const std::string& path) const;
};
Shot Screenshot(int x, int y, int width, int height);
Shot ScreenshotWhenStable(int x, int y, int width, int height, int ms = 2000);
// The compositor repaints in its own time: reads the screen until `ok`
// accepts it or `ms` pass, and returns the last read.
Shot ScreenshotWhen(int x, int y, int width, int height, const std::function<bool(const Shot&)>& ok, int ms = 10000);

// Whether two colours differ by at most `tol` in every channel.
bool Near(fw::COLORREF a, fw::COLORREF b, int tol = 2);
std::string Hex(fw::COLORREF c);

// A full-screen opaque window in one colour that records left presses; it
// stands for "whatever lies beneath".
class Backdrop : public fw::Window {
 public:
  explicit Backdrop(fw::COLORREF color);
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override;
  std::vector<fw::Point> presses;
  fw::COLORREF color;
};

}  // namespace testenv
