#pragma once
// An icon in the desktop's system tray (a tray host must run to show it).
// Mouse actions on it are posted to the owner window as the callback
// message: wParam = the icon's ID, lParam = WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_LBUTTONDBLCLK, WM_RBUTTONDOWN or WM_RBUTTONUP.
//
// On GTK the icon is a StatusNotifierItem on the session bus when a panel
// shows those (platform/gtk/sni_tray.h), else an XEmbed icon in the system
// tray. A panel's activation arrives as a left press and release, its
// context-menu request as a right press and release. On Windows it is the
// shell's notification-area icon (Shell_NotifyIconW), whose callback
// messages the shell sends itself (WM_MOUSEMOVE among them). A shell that
// starts (or starts again) after Add broadcasts "TaskbarCreated": the icon
// is then added again, and so is one the shell refused at first.
#include <memory>
#include <string>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/window.h"

#ifdef _WIN32
struct HICON__;
#else
typedef struct _GtkStatusIcon GtkStatusIcon;
#endif

namespace fw {

class StatusNotifierItem;

class TrayIcon {
 public:
  // Which tray shows the icon.
  enum class Kind { NotAdded, StatusNotifier, XEmbed, Shell };

  TrayIcon();
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // A StatusNotifierItem when a panel shows those, else an XEmbed icon
  // (shown once a system tray embeds it); on Windows the shell's icon. False
  // without a live owner (on Windows also when the shell refuses the icon
  // now: it is offered again when the shell announces its start).
  bool Add(Window* owner, UINT id, UINT callbackMsg, const Bitmap& icon, std::string_view tipUtf8);
  bool SetTip(std::string_view tipUtf8);
  void Remove();
  bool IsAdded() const { return GetKind() != Kind::NotAdded; }
  Kind GetKind() const;
  // Whether a tray host runs: a panel showing StatusNotifierItems, or a
  // system tray on the display that would embed an XEmbed icon; on Windows
  // the shell's taskbar.
  static bool HostPresent();
  // Whether a tray host shows the icon now (the watcher accepted the item,
  // or the system tray embedded the icon).
  bool IsEmbedded() const;
  // Where the XEmbed or shell icon is on screen (empty when not shown or not
  // known, and for a StatusNotifierItem, whose place only the panel knows).
  Rect GetScreenRect() const;

 private:
#ifdef _WIN32
  // NIM_ADD of the icon Add was given, or NIM_MODIFY when the shell has it.
  bool OfferToShell();

  bool m_added = false;
  ::HICON__* m_icon = nullptr;
  std::string m_tip;
  // A hidden top-level window (broadcasts reach no other kind) that hears
  // the shell's start, from Add to Remove.
  HWND m_listener = nullptr;
#else
  static bool XEmbedHostPresent();
  void AddXEmbed(const Bitmap& icon, std::string_view tipUtf8);

  std::unique_ptr<StatusNotifierItem> m_sni;
  GtkStatusIcon* m_icon = nullptr;
#endif
  HWND m_owner = nullptr;
  UINT m_id = 0;
  UINT m_callback = 0;
  friend struct TrayIconEvents;
};

}  // namespace fw
