// A tray icon for a hidden owner window, with a popup menu on a right click,
// as the game window hides behind its icon. Prints "tray added" once the
// shell took the icon (or "tray refused"), "tray ID MESSAGE" (hex) for each
// button message of the callback, "menu shown" once the menu is on screen
// and "command ID" for the item chosen. Ends after 40 seconds.
#include <cstdio>

#include "platform/menu.h"
#include "platform/tray.h"

namespace {

constexpr fw::UINT kTrayMessage = 2025;
constexpr fw::UINT kIconId = 128;

class Owner : public fw::Window {
 protected:
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override {
    if (msg == kTrayMessage) {
      const auto mouse = fw::UINT(lParam);
      if (mouse == fw::WM_MOUSEMOVE) return 0;
      std::printf("tray %u %#x\n", unsigned(wParam), mouse);
      std::fflush(stdout);
      if (mouse == fw::WM_RBUTTONUP) {
        fw::Menu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(fw::MF_STRING, 1001, "重新登录");
        menu.AppendMenu(fw::MF_STRING, 1002, "退出");
        const fw::Point at = GetCursorPos();
        menu.TrackPopupMenu(fw::TPM_LEFTALIGN | fw::TPM_RIGHTBUTTON, at.x, at.y, this);
      }
      return 0;
    }
    if (msg == fw::WM_COMMAND) {
      std::printf("command %u\n", fw::LOWORD(wParam));
      std::fflush(stdout);
      return 0;
    }
    return Window::WindowProc(msg, wParam, lParam);
  }
};

}  // namespace

int main() {
  Owner owner;
  if (!owner.CreateEx(0, "tray owner", fw::WS_POPUP, fw::Rect::FromSize(0, 0, 10, 10), nullptr)) {
    std::printf("cannot create the window\n");
    return 1;
  }
  fw::Menu::SetShownHook([](fw::Menu*) {
    std::printf("menu shown\n");
    std::fflush(stdout);
  });
  fw::Bitmap icon(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) icon.SetPixel(x, y, 0xFFFF0000u);
  }
  // Wine starts its shell (explorer) with the first window: ask again for a while.
  fw::TrayIcon tray;
  const bool added = fw::RunLoopUntil([&] { return tray.Add(&owner, kIconId, kTrayMessage, icon, "游戏"); }, 20000);
  const fw::Rect r = tray.GetScreenRect();
  std::printf(added ? "tray added %d %d %d %d\n" : "tray refused\n", r.left, r.top, r.right, r.bottom);
  std::fflush(stdout);
  if (!added) return 1;
  fw::RunLoopUntil([] { return false; }, 40000);
  return 0;
}
