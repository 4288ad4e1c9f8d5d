#pragma once
// An icon in the desktop's system tray (a tray host must run to show it).
// Mouse actions on it are posted to the owner window as the callback
// message: wParam = the icon's ID, lParam = WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_LBUTTONDBLCLK, WM_RBUTTONDOWN or WM_RBUTTONUP.
//
// The icon is a StatusNotifierItem on the session bus when a panel shows
// those (platform/gtk/sni_tray.h), else an XEmbed icon in the system tray. A
// panel's activation arrives as a left press and release, its context-menu
// request as a right press and release.
#include <memory>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/window.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace fw {

class StatusNotifierItem;

class TrayIcon {
 public:
  // Which tray shows the icon.
  enum class Kind { NotAdded, StatusNotifier, XEmbed };

  TrayIcon();
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // A StatusNotifierItem when a panel shows those, else an XEmbed icon
  // (shown once a system tray embeds it). False without a live owner.
  bool Add(Window* owner, UINT id, UINT callbackMsg, const Bitmap& icon, std::string_view tipUtf8);
  bool SetTip(std::string_view tipUtf8);
  void Remove();
  bool IsAdded() const { return GetKind() != Kind::NotAdded; }
  Kind GetKind() const;
  // Whether a tray host runs: a panel showing StatusNotifierItems, or a
  // system tray on the display that would embed an XEmbed icon.
  static bool HostPresent();
  // Whether a tray host shows the icon now (the watcher accepted the item,
  // or the system tray embedded the icon).
  bool IsEmbedded() const;
  // Where the XEmbed icon is on screen (empty when not shown, and for a
  // StatusNotifierItem, whose place only the panel knows).
  Rect GetScreenRect() const;

 private:
  static bool XEmbedHostPresent();
  void AddXEmbed(const Bitmap& icon, std::string_view tipUtf8);

  std::unique_ptr<StatusNotifierItem> m_sni;
  GtkStatusIcon* m_icon = nullptr;
  HWND m_owner = nullptr;
  UINT m_id = 0;
  UINT m_callback = 0;
  friend struct TrayIconEvents;
};

}  // namespace fw
