// A frameless window answering WM_NCHITTEST with the game frame's table
// (edge slices 8 pixels wide and high) and sizing through the system's size
// loop, as the game window does: at (100, 100), 400 x 300. Prints "shown",
// then "sized L T R B" (its screen rectangle) each time a size drag ends.
// Ends after 40 seconds.
#include <cstdio>

#include "game/framelogic.h"
#include "platform/scheduledcall.h"
#include "platform/window.h"

namespace {

constexpr fw::UINT WM_EXITSIZEMOVE = 0x0232;

class Frame : public fw::Window {
 public:
  Frame() {
    for (int i = 1; i <= 8; ++i) {
      m_edges.w[size_t(i)] = 8;
      m_edges.h[size_t(i)] = 8;
    }
  }

 protected:
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override {
    switch (msg) {
      case fw::WM_NCHITTEST:
        return game::HitTest(m_edges, GetWindowRect(), {fw::GET_X_LPARAM(lParam), fw::GET_Y_LPARAM(lParam)});
      case fw::WM_NCLBUTTONDOWN:
        // Border presses become the system's size commands; nothing else.
        if (const fw::UINT command = game::SizeCommandForHit(int(wParam))) SendMessage(fw::WM_SYSCOMMAND, command, lParam);
        return 0;
      case WM_EXITSIZEMOVE: {
        const fw::Rect r = GetWindowRect();
        std::printf("sized %d %d %d %d\n", r.left, r.top, r.right, r.bottom);
        std::fflush(stdout);
        return 0;
      }
      case fw::WM_ERASEBKGND:
        reinterpret_cast<fw::DC*>(wParam)->FillSolidRect(GetClientRect(), fw::RGB(0, 128, 0));
        return 1;
      default:
        return Window::WindowProc(msg, wParam, lParam);
    }
  }

 private:
  game::EdgeSizes m_edges;
};

}  // namespace

int main() {
  Frame frame;
  if (!frame.CreateEx(fw::WS_EX_APPWINDOW, "frame", fw::WS_POPUP | fw::WS_VISIBLE,
                      fw::Rect::FromSize(100, 100, 400, 300), nullptr)) {
    std::printf("cannot create the window\n");
    return 1;
  }
  fw::RunLoopUntil([] { return false; }, 500);
  std::printf("shown\n");
  std::fflush(stdout);
  fw::RunLoopUntil([&frame] { return !frame.IsAlive(); }, 40000);
  return 0;
}
