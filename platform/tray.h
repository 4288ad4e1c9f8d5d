#pragma once
// An icon in the desktop's system tray (a tray host must run to show it).
// Mouse actions on it are posted to the owner window as the callback
// message: wParam = the icon's ID, lParam = WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_LBUTTONDBLCLK, WM_RBUTTONDOWN or WM_RBUTTONUP.
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/window.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace fw {

class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  bool Add(Window* owner, UINT id, UINT callbackMsg, const Bitmap& icon, std::string_view tipUtf8);
  bool SetTip(std::string_view tipUtf8);
  void Remove();
  bool IsAdded() const { return m_icon != nullptr; }
  // Whether a tray host runs on the display (one that would embed an icon).
  static bool HostPresent();
  // Whether a tray host shows the icon now.
  bool IsEmbedded() const;
  // Where the icon is on screen (empty when not shown).
  Rect GetScreenRect() const;

 private:
  GtkStatusIcon* m_icon = nullptr;
  HWND m_owner = nullptr;
  UINT m_id = 0;
  UINT m_callback = 0;
  friend struct TrayIconEvents;
};

}  // namespace fw
