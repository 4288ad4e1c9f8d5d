// A layered picture window for the screen read-back test: at (40, 40), 120 x 60;
// columns 0-39 opaque red, 40-79 red at half alpha, 80-119 alpha 0. Prints
// "shown" once the picture is on screen, then one line per left click it
// receives ("click X Y", client coordinates), and ends after 20 seconds.
#include <cstdio>

#include "platform/window.h"

namespace {
class Clicks : public fw::Window {
 protected:
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override {
    if (msg == fw::WM_LBUTTONDOWN) {
      std::printf("click %d %d\n", fw::GET_X_LPARAM(lParam), fw::GET_Y_LPARAM(lParam));
      std::fflush(stdout);
    }
    return Window::WindowProc(msg, wParam, lParam);
  }
};
}  // namespace

int main() {
  Clicks w;
  if (!w.CreateEx(fw::WS_EX_LAYERED | fw::WS_EX_TOOLWINDOW | fw::WS_EX_TOPMOST, "layered", fw::WS_POPUP,
                  fw::Rect::FromSize(40, 40, 120, 60), nullptr)) {
    std::printf("cannot create the window\n");
    return 1;
  }
  fw::DC dc(120, 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) dc.SetPixel(x, y, x < 40 ? 0xFFFF0000u : 0x80800000u);  // premultiplied
  }
  const fw::Point at{40, 40};
  if (!w.UpdateLayeredWindow(&at, dc)) {
    std::printf("UpdateLayeredWindow failed\n");
    return 1;
  }
  w.ShowWindow(fw::SW_SHOWNOACTIVATE);
  fw::RunLoopUntil([] { return false; }, 500);
  std::printf("shown\n");
  std::fflush(stdout);
  fw::RunLoopUntil([] { return false; }, 20000);
  return 0;
}
