/*
 * Drives the pointer, buttons and keys through XTest on GDK's X connection and reads the outcome
 * back as pixels of the root window. Pointer and button input goes through Sync, which lets the
 * server act and then runs the main loop so windows can handle the events. Screen reads are copied
 * into a packed RGB Shot, and the waiting variants repeat the read with loop time in between.
 * Backdrop fills the screen with a known colour and records the presses that reach it.
 */
#include "tests/window/testenv.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace testenv {

namespace {
Display* Xdpy() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
void Sync() {
  // XSync only waits until the server has processed the requests; the resulting events reach
  // window code when the loop runs.
  XSync(Xdpy(), False);
  Settle(60);
}
}  // namespace

bool WaitFor(const std::function<bool()>& done, int ms) { return fw::RunLoopUntil(done, ms); }

// The condition never holds, so only the time limit ends the wait.
void Settle(int ms) { fw::RunLoopUntil([] { return false; }, ms); }

void MovePointer(int x, int y) {
  XTestFakeMotionEvent(Xdpy(), -1, x, y, CurrentTime);
  Sync();
}

// Flushes without running the loop, so several moves can be sent before a window handles the
// first.
void XTestMove(int x, int y) {
  XTestFakeMotionEvent(Xdpy(), -1, x, y, CurrentTime);
  XFlush(Xdpy());
}

void ButtonDown(int button) {
  XTestFakeButtonEvent(Xdpy(), unsigned(button), True, CurrentTime);
  Sync();
}

void ButtonUp(int button) {
  XTestFakeButtonEvent(Xdpy(), unsigned(button), False, CurrentTime);
  Sync();
}

void Click(int x, int y) {
  MovePointer(x, y);
  ButtonDown();
  ButtonUp();
}

void PressKey(unsigned keysym) {
  const KeyCode code = XKeysymToKeycode(Xdpy(), keysym);
  XTestFakeKeyEvent(Xdpy(), code, True, CurrentTime);
  XTestFakeKeyEvent(Xdpy(), code, False, CurrentTime);
  XSync(Xdpy(), False);
}

void FocusX(fw::Window* top) {
  gdk_window_focus(top->GetGdkWindow(), GDK_CURRENT_TIME);
  XSync(Xdpy(), False);
  Settle(100);
}

fw::COLORREF Shot::At(int sx, int sy) const {
  // Turns screen coordinates into shot coordinates: in a 50 wide shot taken at x 100, screen x 120
  // on row 2 starts at byte (2 * 50 + 20) * 3 = 360.
  const int px = sx - x, py = sy - y;
  if (px < 0 || py < 0 || px >= width || py >= height) return 0xFFFFFFFF;
  const std::uint8_t* p = &rgb[(static_cast<size_t>(py) * width + px) * 3];
  return fw::RGB(p[0], p[1], p[2]);
}

bool Shot::SavePng(const std::string& path) const {
  // The pixbuf borrows rgb without copying it, so the bytes must stay in place until pb is
  // released on return.
  g_autoptr(GdkPixbuf) pb = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height,
                                                     width * 3, nullptr, nullptr);
  return gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
}

Shot Screenshot(int x, int y, int width, int height) {
  Shot s{x, y, width, height, {}};
  XSync(Xdpy(), False);
  g_autoptr(GdkPixbuf) pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
  if (!pb) return s;
  s.rgb.resize(static_cast<size_t>(width) * height * 3);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  const int n = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // Source rows may be padded and pixels may carry a fourth channel, so stride and n locate
      // them; the copy has neither.
      const guchar* p = px + j * stride + i * n;
      std::uint8_t* d = &s.rgb[(static_cast<size_t>(j) * width + i) * 3];
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    }
  }
  return s;
}

// The compositor repaints asynchronously: wait until two reads agree.
Shot ScreenshotWhenStable(int x, int y, int width, int height, int ms) {
  Shot last = Screenshot(x, y, width, height);
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    Settle(80);
    Shot next = Screenshot(x, y, width, height);
    if (next.rgb == last.rgb) return next;
    last = std::move(next);
  }
  return last;
}

// On timeout the last shot is returned although ok rejected it, so callers must check the result
// themselves.
Shot ScreenshotWhen(int x, int y, int width, int height, const std::function<bool(const Shot&)>& ok, int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  Shot shot = Screenshot(x, y, width, height);
  while (!ok(shot) && g_get_monotonic_time() < end) {
    Settle(40);
    shot = Screenshot(x, y, width, height);
  }
  return shot;
}

bool Near(fw::COLORREF a, fw::COLORREF b, int tol) {
  return std::abs(fw::GetRValue(a) - fw::GetRValue(b)) <= tol && std::abs(fw::GetGValue(a) - fw::GetGValue(b)) <= tol &&
         std::abs(fw::GetBValue(a) - fw::GetBValue(b)) <= tol;
}

std::string Hex(fw::COLORREF c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "rgb(%d,%d,%d)", fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c));
  return buf;
}

Backdrop::Backdrop(fw::COLORREF c) : color(c) {
  const fw::Size screen = fw::GetScreenSize();
  CreateEx(0, "backdrop", fw::WS_POPUP | fw::WS_VISIBLE, {0, 0, screen.cx, screen.cy}, nullptr);
}

fw::LRESULT Backdrop::WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) {
  if (msg == fw::WM_ERASEBKGND) {
    reinterpret_cast<fw::DC*>(wParam)->FillSolidRect(GetClientRect(), color);
    return 1;
  }
  if (msg == fw::WM_LBUTTONDOWN) {
    fw::Point p{fw::GET_X_LPARAM(lParam), fw::GET_Y_LPARAM(lParam)};
    // Presses are kept in screen coordinates, while the message carries client ones.
    ClientToScreen(p);
    presses.push_back(p);
  }
  return fw::Window::WindowProc(msg, wParam, lParam);
}

}  // namespace testenv
