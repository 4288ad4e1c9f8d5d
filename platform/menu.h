#pragma once
// Popup menus: built item by item, shown at a screen point, run until closed.
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

#ifdef _WIN32
struct HMENU__;
#endif

namespace fw {

#ifdef _WIN32
using MenuHandle = ::HMENU__*;  // the system's popup menu
#else
using MenuHandle = GtkWidget*;  // the GtkMenu
#endif

constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_SEPARATOR = 0x800;

constexpr UINT TPM_LEFTALIGN = 0x0;
constexpr UINT TPM_RIGHTBUTTON = 0x2;
constexpr UINT TPM_NONOTIFY = 0x80;
constexpr UINT TPM_RETURNCMD = 0x100;

class Menu {
 public:
  Menu() = default;
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  bool CreatePopupMenu();
  // Texts are UTF-8. MF_SEPARATOR ignores id and text.
  bool AppendMenu(UINT flags, UINT id = 0, std::string_view textUtf8 = {});
  int GetMenuItemCount() const { return int(m_items.size()); }
  // Shows the menu with its top-left corner at screen point (x, y) and runs
  // a nested main loop until it closes. With TPM_RETURNCMD the chosen ID is
  // returned (0: nothing chosen); otherwise WM_COMMAND(id, 0) is sent to
  // `owner` (unless TPM_NONOTIFY) and the result is whether an item was chosen.
  UINT TrackPopupMenu(UINT flags, int x, int y, Window* owner);
  void DestroyMenu();

  // The menu while it exists (tests find its items through it).
  MenuHandle GetHandle() const { return m_menu; }
  // Called once a menu is on screen, with the menu; for tests.
  static void SetShownHook(std::function<void(Menu*)> hook);

 private:
  MenuHandle m_menu = nullptr;
  struct Item {
    UINT id;
#ifndef _WIN32
    GtkWidget* widget;
#endif
  };
  std::vector<Item> m_items;
};

}  // namespace fw
