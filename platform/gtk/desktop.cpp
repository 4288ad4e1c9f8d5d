// Desktop queries: monitors, work area, window manager, pointer, cursor
// shapes and key state.
#include <gdk/gdkx.h>

#include <cstring>

#include "platform/inputmap.h"
#include "platform/gtk/windowinternal.h"

namespace fw {

using namespace detail;

// Under the pointer GDK is asked, which knows the real stacking and returns null for another
// program's window. For other points only rectangles are compared, so stacking and window shapes
// are not considered there.
Window* Window::WindowFromPoint(Point screen) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  Point cur = GetCursorPos();
  if (cur == screen) {
    int wx = 0, wy = 0;
    GdkWindow* gw = gdk_device_get_window_at_position(pointer, &wx, &wy);
    if (!gw) return nullptr;
    // GTK stores the owning widget as the user data of its GdkWindow, which leads back to our
    // window.
    gpointer user = nullptr;
    gdk_window_get_user_data(gw, &user);
    return user ? FromWidget(GTK_WIDGET(user)) : nullptr;
  }
  // Elsewhere: the deepest visible window of ours whose rectangle holds the point.
  Window* found = nullptr;
  g_autoptr(GList) tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    auto* top = static_cast<Window*>(g_object_get_data(G_OBJECT(l->data), kWindowKey));
    if (!top || !top->IsWindowVisible() || !top->GetWindowRect().PtInRect(screen)) continue;
    Window* w = top;
    for (bool deeper = true; deeper;) {
      deeper = false;
      // Children are tried from last to first, so where siblings overlap the later one wins. The
      // descent ends when no visible child holds the point.
      for (auto it = w->m_children.rbegin(); it != w->m_children.rend(); ++it) {
        if ((*it)->IsWindowVisible() && (*it)->GetWindowRect().PtInRect(screen)) {
          w = *it;
          deeper = true;
          break;
        }
      }
    }
    // The search goes on, so among overlapping toplevels the last match in GTK's list is returned.
    found = w;
  }
  return found;
}

Point Window::GetCursorPos() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x, y};
}


bool HasWindowManager() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen || !GDK_IS_X11_SCREEN(screen)) return false;
  // GDK reports the name "unknown" when no compliant window manager is running.
  return std::strcmp(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
}

namespace {
// The primary monitor's geometry or work area; empty without a display.
Rect PrimaryMonitorArea(bool workArea) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // X11 may have no monitor marked as primary; the first one then stands in.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle r;
  if (workArea) gdk_monitor_get_workarea(monitor, &r);
  else gdk_monitor_get_geometry(monitor, &r);
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}
}  // namespace

Rect GetWorkArea() { return PrimaryMonitorArea(true); }

Rect GetMonitorRect() { return PrimaryMonitorArea(false); }

// The size of the primary monitor alone, not of the area all monitors span.
Size GetScreenSize() {
  const Rect r = PrimaryMonitorArea(false);
  return {r.Width(), r.Height()};
}

// Grows a client rectangle to an outer one using fixed sizes, not the window manager's real ones.
// With a thick frame, caption and menu, (0, 0, 300, 200) becomes (-3, -46, 303, 203): 3 for the
// frame, then 23 and 20 more on top.
Rect AdjustWindowRect(const Rect& rc, DWORD style, bool menu) {
  Rect r = rc;
  int frame = 0;
  if ((style & WS_THICKFRAME) || (style & WS_DLGFRAME)) frame = 3;
  else if (style & WS_BORDER) frame = 1;
  r.Deflate(-frame);
  // The whole mask is compared because WS_CAPTION shares bits with the border styles; one of them
  // alone adds no title bar.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top -= 23;
  if (menu) r.top -= 20;
  return r;
}

void SetCursor(int idc, Window* wnd) {
  Window* w = wnd ? wnd : g_cursorWindow;
  if (!w || !w->GetClient()) return;
  GtkWidget* c = w->GetClient();
  // A GtkLayout shows its content in a separate bin window, so the cursor is set there. Before the
  // widget is realized there is no window and the call does nothing.
  GdkWindow* gw = GTK_IS_LAYOUT(c) ? gtk_layout_get_bin_window(GTK_LAYOUT(c)) : gtk_widget_get_window(c);
  if (!gw) return;
  g_autoptr(GdkCursor) cursor = gdk_cursor_new_from_name(gdk_window_get_display(gw), input::CursorName(idc));
  gdk_window_set_cursor(gw, cursor);
}

// Knows Shift, Control and Alt only; other keys read as up. It reports the state at the time of
// the call, with the high bit set when down, so the result is then negative.
short GetKeyState(int vk) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return 0;
  const guint mods = gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display));
  bool down = false;
  if (vk == int(VK_SHIFT)) down = mods & GDK_SHIFT_MASK;
  else if (vk == int(VK_CONTROL)) down = mods & GDK_CONTROL_MASK;
  else if (vk == int(VK_MENU)) down = mods & GDK_MOD1_MASK;
  return down ? short(0x8000) : 0;
}

unsigned GetDoubleClickTime() {
  // Used when there are no GTK settings, as without a display.
  gint ms = 400;
  if (GtkSettings* s = gtk_settings_get_default()) g_object_get(s, "gtk-double-click-time", &ms, nullptr);
  return unsigned(ms);
}

}  // namespace fw
