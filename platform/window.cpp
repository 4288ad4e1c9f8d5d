#include "platform/window.h"

#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pixbuf.h"

namespace fw {

namespace {

constexpr const char* kWindowKey = "fw-window";

Window* g_capture = nullptr;
Window* g_focus = nullptr;
Window* g_cursorWindow = nullptr;

// The last button press, for turning a second press into a double click.
struct LastPress {
  HWND hwnd = nullptr;
  guint button = 0;
  guint32 time = 0;
  int x = 0, y = 0;
} g_lastPress;

Window* FromWidget(GtkWidget* w) {
  for (; w; w = gtk_widget_get_parent(w)) {
    if (auto* win = static_cast<Window*>(g_object_get_data(G_OBJECT(w), kWindowKey))) return win;
  }
  return nullptr;
}

UINT VkFromKeyval(guint keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  switch (keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Prior: return 0x21;
    case GDK_KEY_Next: return 0x22;
    case GDK_KEY_End: return 0x23;
    case GDK_KEY_Home: return 0x24;
    case GDK_KEY_Insert: return 0x2D;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return VK_MENU;
    default: return 0;
  }
}

WPARAM MouseKeys(guint state) {
  WPARAM mk = 0;
  if (state & GDK_BUTTON1_MASK) mk |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) mk |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK) mk |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK) mk |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) mk |= MK_CONTROL;
  return mk;
}

int CursorForHit(int hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

const char* CursorName(int idc) {
  switch (idc) {
    case IDC_IBEAM: return "text";
    case IDC_WAIT: return "wait";
    case IDC_SIZENWSE: return "nwse-resize";
    case IDC_SIZENESW: return "nesw-resize";
    case IDC_SIZEWE: return "ew-resize";
    case IDC_SIZENS: return "ns-resize";
    case IDC_SIZEALL: return "move";
    case IDC_HAND: return "pointer";
    default: return "default";
  }
}

GdkWindowEdge EdgeForHit(int hit, bool* ok) {
  *ok = true;
  switch (hit) {
    case HTLEFT: return GDK_WINDOW_EDGE_WEST;
    case HTRIGHT: return GDK_WINDOW_EDGE_EAST;
    case HTTOP: return GDK_WINDOW_EDGE_NORTH;
    case HTBOTTOM: return GDK_WINDOW_EDGE_SOUTH;
    case HTTOPLEFT: return GDK_WINDOW_EDGE_NORTH_WEST;
    case HTTOPRIGHT: return GDK_WINDOW_EDGE_NORTH_EAST;
    case HTBOTTOMLEFT: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case HTBOTTOMRIGHT: return GDK_WINDOW_EDGE_SOUTH_EAST;
    default: *ok = false; return GDK_WINDOW_EDGE_NORTH_WEST;
  }
}

// GDK holds back the last pointer motion of a burst until the frame clock of
// its window runs a flush, and sometimes nothing requests one: a motion
// that ends a drag off a button would then wait for the next input event.
// Every motion seen on the X connection therefore asks our toplevels' frame
// clocks for a flush.
GdkFilterReturn MotionFilter(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const int type = static_cast<XEvent*>(xevent)->type;
  if (type != MotionNotify && type != GenericEvent) return GDK_FILTER_CONTINUE;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    if (!g_object_get_data(G_OBJECT(l->data), kWindowKey)) continue;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(l->data));
    if (!gw) continue;
    if (GdkFrameClock* clock = gdk_window_get_frame_clock(gw)) {
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
    }
  }
  g_list_free(tops);
  return GDK_FILTER_CONTINUE;
}

void InstallMotionFilter() {
  static bool installed = false;
  if (installed || !gdk_display_get_default()) return;
  installed = true;
  gdk_window_add_filter(nullptr, MotionFilter, nullptr);
}

struct TimerData {
  HWND hwnd;
  UINT id;
};

gboolean OnTimer(gpointer data) {
  auto* t = static_cast<TimerData*>(data);
  Window* w = Window::FromHandle(t->hwnd);
  if (!w) return G_SOURCE_REMOVE;
  w->SendMessage(WM_TIMER, t->id, 0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

struct Window::Impl {
  static void Connect(Window* w);
  static void OnDestroy(GtkWidget*, gpointer self);
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* ev, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer self);
  static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* ev, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* ev, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* ev, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* ev, gpointer self);
  static void OnSetFocus(GtkWindow*, GtkWidget* widget, gpointer self);
  static void OnRealize(GtkWidget*, gpointer self);
  static bool Route(Window* target, MSG* msg);
  static Window* MouseTarget(Window* w, double rootX, double rootY, Point* client);
  static void UpdateShape(Window* top);
  static void CollectKeyOpaque(Window* w, int ox, int oy, Region& out);
  static bool OwnBinWindow(Window* w, GdkWindow* win);
};

// --- event translation: the one place GDK events become messages ---

bool Window::Impl::Route(Window* target, MSG* msg) {
  for (Window* w = target; w; w = w->GetParent()) {
    if (w->PreTranslateMessage(msg)) return true;
  }
  return false;
}

bool Window::Impl::OwnBinWindow(Window* w, GdkWindow* win) {
  if (w->m_foreignWidget || !GTK_IS_LAYOUT(w->m_client)) return true;
  return win == gtk_layout_get_bin_window(GTK_LAYOUT(w->m_client));
}

Window* Window::Impl::MouseTarget(Window* w, double rootX, double rootY, Point* client) {
  Window* target = (g_capture && g_capture->m_hwnd) ? g_capture : w;
  Point p{int(rootX), int(rootY)};
  target->ScreenToClient(p);
  *client = p;
  return target;
}

gboolean Window::Impl::OnButton(GtkWidget*, GdkEventButton* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  const gboolean consumed = w->m_foreignWidget ? FALSE : TRUE;
  if (!w->m_hwnd) return FALSE;
  if (ev->type == GDK_2BUTTON_PRESS || ev->type == GDK_3BUTTON_PRESS) return consumed;
  Point pt;
  Window* target = MouseTarget(w, ev->x_root, ev->y_root, &pt);
  HWND keep = target->m_hwnd;
  const Point screen{int(ev->x_root), int(ev->y_root)};
  const bool press = ev->type == GDK_BUTTON_PRESS;
  UINT msg = 0;
  if (ev->button == 1) msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  else if (ev->button == 3) msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  else if (ev->button == 2) msg = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  else return consumed;
  if (press) {
    const guint interval = GetDoubleClickTime();
    if (g_lastPress.hwnd == keep && g_lastPress.button == ev->button && ev->time - g_lastPress.time <= interval &&
        std::abs(g_lastPress.x - screen.x) <= 4 && std::abs(g_lastPress.y - screen.y) <= 4) {
      msg += 2;  // ...DOWN -> ...DBLCLK
      g_lastPress = LastPress{};
    } else {
      g_lastPress = LastPress{keep, ev->button, ev->time, screen.x, screen.y};
    }
  }
  WPARAM mk = MouseKeys(ev->state);
  // The state holds the buttons before this event.
  const WPARAM bit = ev->button == 1 ? MK_LBUTTON : ev->button == 3 ? MK_RBUTTON : MK_MBUTTON;
  mk = press ? (mk | bit) : (mk & ~bit);
  MSG m{keep, msg, mk, MAKELPARAM(pt.x, pt.y), ev->time, screen};
  if (!g_capture) {
    const LRESULT hit = target->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (!Window::FromHandle(keep)) return TRUE;
    if (hit != HTCLIENT && hit > HTNOWHERE && ev->button == 1 && press) {
      m.message = msg == WM_LBUTTONDBLCLK ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN;
      m.wParam = WPARAM(hit);
      m.lParam = MAKELPARAM(screen.x, screen.y);
    } else if (hit != HTCLIENT && hit > HTNOWHERE) {
      return consumed;
    }
  }
  if (Route(target, &m)) return TRUE;
  if (Window* t = Window::FromHandle(keep)) t->SendMessage(m.message, m.wParam, m.lParam);
  return consumed;
}

gboolean Window::Impl::OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  const gboolean consumed = w->m_foreignWidget ? FALSE : TRUE;
  if (!w->m_hwnd) return FALSE;
  Point pt;
  Window* target = MouseTarget(w, ev->x_root, ev->y_root, &pt);
  HWND keep = target->m_hwnd;
  const Point screen{int(ev->x_root), int(ev->y_root)};
  if (!g_capture) {
    const LRESULT hit = target->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (!Window::FromHandle(keep)) return TRUE;
    g_cursorWindow = target;
    target->SendMessage(WM_SETCURSOR, WPARAM(keep), MAKELPARAM(int(hit), int(WM_MOUSEMOVE)));
    if (!Window::FromHandle(keep)) return TRUE;
    if (hit != HTCLIENT) return consumed;
  }
  MSG m{keep, WM_MOUSEMOVE, MouseKeys(ev->state), MAKELPARAM(pt.x, pt.y), ev->time, screen};
  if (Route(target, &m)) return TRUE;
  if (Window* t = Window::FromHandle(keep)) t->SendMessage(m.message, m.wParam, m.lParam);
  return consumed;
}

gboolean Window::Impl::OnCrossing(GtkWidget*, GdkEventCrossing* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd || !OwnBinWindow(w, ev->window)) return FALSE;
  if (ev->mode != GDK_CROSSING_NORMAL && ev->mode != GDK_CROSSING_UNGRAB) return FALSE;
  if (ev->type == GDK_ENTER_NOTIFY) {
    w->m_pointerInside = true;
  } else {
    w->m_pointerInside = false;
    if (w->m_trackLeave) {
      w->m_trackLeave = false;
      w->PostMessage(WM_MOUSELEAVE);
    }
  }
  return FALSE;
}

gboolean Window::Impl::OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd) return FALSE;
  int delta = 0;
  if (ev->direction == GDK_SCROLL_UP) delta = 120;
  else if (ev->direction == GDK_SCROLL_DOWN) delta = -120;
  else if (ev->direction == GDK_SCROLL_SMOOTH) delta = int(-ev->delta_y * 120);
  if (!delta) return FALSE;
  const Point screen{int(ev->x_root), int(ev->y_root)};
  MSG m{w->m_hwnd, WM_MOUSEWHEEL, MAKEWPARAM(unsigned(MouseKeys(ev->state)), unsigned(delta & 0xFFFF)),
        MAKELPARAM(screen.x, screen.y), ev->time, screen};
  if (Route(w, &m)) return TRUE;
  w->SendMessage(m.message, m.wParam, m.lParam);
  return w->m_foreignWidget ? FALSE : TRUE;
}

// Keys arrive at the toplevel first: the filters of the focused window and
// its chain see them before the focused widget does.
gboolean Window::Impl::OnKey(GtkWidget* widget, GdkEventKey* ev, gpointer self) {
  auto* top = static_cast<Window*>(self);
  if (!top->m_hwnd) return FALSE;
  Window* target = FromWidget(gtk_window_get_focus(GTK_WINDOW(widget)));
  if (!target || !target->m_hwnd) target = top;
  const UINT vk = VkFromKeyval(ev->keyval);
  if (!vk) return FALSE;
  const bool down = ev->type == GDK_KEY_PRESS;
  const bool alt = (ev->state & GDK_MOD1_MASK) != 0;
  const UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lp = 1 | (LPARAM(ev->hardware_keycode & 0xFF) << 16);
  if (!down) lp |= LPARAM(0xC0000000u);
  Point screen = GetCursorPos();
  HWND keep = target->m_hwnd;
  MSG m{keep, msg, vk, lp, ev->time, screen};
  if (Route(target, &m)) return TRUE;
  Window* t = Window::FromHandle(keep);
  if (!t) return TRUE;
  if (t->m_foreignWidget) return FALSE;
  t->SendMessage(m.message, m.wParam, m.lParam);
  // Let GTK see Tab for focus moves between its widgets.
  return vk == VK_TAB ? FALSE : TRUE;
}

gboolean Window::Impl::OnConfigure(GtkWidget*, GdkEventConfigure* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd) return FALSE;
  const Rect nr{ev->x, ev->y, ev->x + ev->width, ev->y + ev->height};
  // Geometry this program asked for arrives later than m_rect took it on:
  // confirmations are consumed quietly, and while more requests are in
  // flight an older one must not move m_rect back.
  auto& pending = w->m_pendingGeometry;
  auto it = std::find(pending.begin(), pending.end(), nr);
  if (it != pending.end()) {
    pending.erase(pending.begin(), it + 1);
    return FALSE;
  }
  pending.clear();
  if (nr == w->m_rect) return FALSE;
  const bool moved = nr.TopLeft() != w->m_rect.TopLeft();
  const bool sized = nr.Width() != w->m_rect.Width() || nr.Height() != w->m_rect.Height();
  w->m_rect = nr;
  HWND keep = w->m_hwnd;
  if (moved) w->SendMessage(WM_MOVE, 0, MAKELPARAM(nr.left, nr.top));
  if (sized && Window::FromHandle(keep)) w->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(nr.Width(), nr.Height()));
  return FALSE;
}

gboolean Window::Impl::OnWindowState(GtkWidget*, GdkEventWindowState* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // Only a window manager iconifies behind the program's back; without one
  // GDK reports our own hiding as iconified, possibly after a restore.
  if (!w->m_hwnd || !(ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED) || !HasWindowManager()) return FALSE;
  const bool iconic = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (iconic == w->m_minimized) return FALSE;
  // The window manager (taskbar) changed it: follow with the owned windows.
  w->ShowWindow(iconic ? SW_MINIMIZE : SW_RESTORE);
  return FALSE;
}

gboolean Window::Impl::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (w->m_hwnd) w->SendMessage(WM_CLOSE);
  return TRUE;
}

void Window::Impl::OnSetFocus(GtkWindow* window, GtkWidget* widget, gpointer) {
  Window* oldW = FromWidget(gtk_window_get_focus(window));
  Window* newW = FromWidget(widget);
  if (oldW == newW) return;
  HWND oldH = oldW ? oldW->m_hwnd : nullptr;
  HWND newH = newW ? newW->m_hwnd : nullptr;
  g_focus = newW;
  if (oldW && oldH) oldW->SendMessage(WM_KILLFOCUS, WPARAM(newH));
  if (newW && newH && Window::FromHandle(newH)) newW->SendMessage(WM_SETFOCUS, WPARAM(oldH));
}

void Window::Impl::OnRealize(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd) return;
  if (!w->m_toplevel && w->m_hasRegion) {
    gdk_window_shape_combine_region(gtk_widget_get_window(w->m_widget), w->m_region.Handle(), 0, 0);
  }
  if (Window* top = w->GetTopLevelParent()) UpdateShape(top);
}

gboolean Window::Impl::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd) return FALSE;
  if (GTK_IS_LAYOUT(widget) && !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget)))) {
    return FALSE;
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  Window* top = w->GetTopLevelParent();
  // Nothing of this window changed (the draw is for a child, such as a web
  // page's next frame, or for an exposure): show what it painted last.
  if (w->m_paintValid && !w->m_layerSurface && !(top && top->m_colorKeyed) && w->m_lastPaint &&
      cairo_image_surface_get_width(w->m_lastPaint) == width &&
      cairo_image_surface_get_height(w->m_lastPaint) == height && !w->m_hasRegion) {
    cairo_set_source_surface(cr, w->m_lastPaint, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
  }
  ++w->m_paintCount;
  w->m_paintValid = true;
  // Children start from this window's pixels, which are about to change.
  for (Window* child : w->m_children) child->m_paintValid = false;
  if (w->m_layerSurface) {
    cairo_set_source_surface(cr, w->m_layerSurface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
  }
  DC dc(width, height);
  // A window starts from what its parent shows beneath it, as on a screen
  // without per-window buffers: a window that erases nothing and paints
  // only part of itself keeps the parent's pixels elsewhere.
  if (w->m_parent && w->m_parent->m_lastPaint) {
    cairo_set_operator(dc.Cairo(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(dc.Cairo(), w->m_parent->m_lastPaint, -w->m_rect.left, -w->m_rect.top);
    cairo_paint(dc.Cairo());
    cairo_set_operator(dc.Cairo(), CAIRO_OPERATOR_OVER);
  }
  HWND keep = w->m_hwnd;
  w->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc));
  if (Window::FromHandle(keep)) w->SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(&dc));
  if (Window::FromHandle(keep)) {
    if (!w->m_lastPaint || cairo_image_surface_get_width(w->m_lastPaint) != width ||
        cairo_image_surface_get_height(w->m_lastPaint) != height) {
      if (w->m_lastPaint) cairo_surface_destroy(w->m_lastPaint);
      w->m_lastPaint = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_t* copy = cairo_create(w->m_lastPaint);
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy, dc.Surface(), 0, 0);
    cairo_paint(copy);
    cairo_destroy(copy);
  }
  top = Window::FromHandle(keep) ? w->GetTopLevelParent() : nullptr;
  if (top && top->m_colorKeyed) {
    const std::uint32_t key = 0xFF000000u | (std::uint32_t(GetRValue(top->m_colorKey)) << 16) |
                              (std::uint32_t(GetGValue(top->m_colorKey)) << 8) | GetBValue(top->m_colorKey);
    cairo_surface_flush(dc.Surface());
    unsigned char* data = cairo_image_surface_get_data(dc.Surface());
    const int stride = cairo_image_surface_get_stride(dc.Surface());
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width; ++x) {
        if (row[x] == key) row[x] = 0;
      }
    }
    cairo_surface_mark_dirty(dc.Surface());
    Region opaque = RegionFromAlpha(dc.Surface());
    const bool changed = !w->m_keyOpaqueValid || !cairo_region_equal(opaque.Handle(), w->m_keyOpaque.Handle());
    w->m_keyOpaque = std::move(opaque);
    w->m_keyOpaqueValid = true;
    if (changed) UpdateShape(top);
  }
  // Outside its region a window leaves what its parent painted there.
  if (w->m_hasRegion) {
    gdk_cairo_region(cr, w->m_region.Handle());
    cairo_clip(cr);
  }
  cairo_set_source_surface(cr, dc.Surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

void Window::Impl::CollectKeyOpaque(Window* w, int ox, int oy, Region& out) {
  Region mine;
  if (w->m_foreignWidget || !w->m_keyOpaqueValid) {
    mine.UnionRect({0, 0, w->m_rect.Width(), w->m_rect.Height()});
  } else {
    mine = w->m_keyOpaque;
  }
  if (w->m_hasRegion) mine.Intersect(w->m_region);
  mine.Offset(ox, oy);
  out.Union(mine);
  for (Window* c : w->m_children) {
    if (!c->m_widget || !gtk_widget_get_visible(c->m_widget)) continue;
    CollectKeyOpaque(c, ox + c->m_rect.left, oy + c->m_rect.top, out);
  }
}

void Window::Impl::UpdateShape(Window* top) {
  if (!top || !top->m_toplevel || !top->m_widget) return;
  if (!gtk_widget_get_realized(top->m_widget)) return;  // applied on realize
  GdkWindow* gw = gtk_widget_get_window(top->m_widget);
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(top->m_widget));
  if (top->m_layerSurface || top->m_colorKeyed) {
    Region r;
    if (top->m_layerSurface) {
      r = RegionFromAlpha(top->m_layerSurface);
      if (top->m_hasRegion) r.Intersect(top->m_region);
    } else {
      CollectKeyOpaque(top, 0, 0, r);
    }
    gdk_window_input_shape_combine_region(gw, r.Handle(), 0, 0);
    if (!composited) gdk_window_shape_combine_region(gw, r.Handle(), 0, 0);
  } else if (top->m_hasRegion) {
    gdk_window_input_shape_combine_region(gw, top->m_region.Handle(), 0, 0);
    gdk_window_shape_combine_region(gw, top->m_region.Handle(), 0, 0);
  } else {
    gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
    gdk_window_shape_combine_region(gw, nullptr, 0, 0);
  }
}

void Window::Impl::OnDestroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd) return;
  // Owned windows go first, as they cannot outlive their owner.
  std::vector<Window*> owned = w->m_owned;
  for (Window* o : owned) o->DestroyWindow();
  w->SendMessage(WM_DESTROY);
  // Children go after their parent's WM_DESTROY and before its PostNcDestroy.
  std::vector<Window*> children = w->m_children;
  for (Window* c : children) {
    if (c->m_hwnd && c->m_widget) gtk_widget_destroy(c->m_widget);
  }
  for (auto& [id, source] : w->m_timers) g_source_remove(source);
  w->m_timers.clear();
  if (g_capture == w) g_capture = nullptr;
  if (g_focus == w) g_focus = nullptr;
  if (g_cursorWindow == w) g_cursorWindow = nullptr;
  UnregisterWindowHandle(w->m_hwnd);
  w->m_hwnd = nullptr;
  if (w->m_parent) {
    auto& v = w->m_parent->m_children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
  }
  if (w->m_owner) {
    auto& v = w->m_owner->m_owned;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
  }
  g_object_set_data(G_OBJECT(w->m_widget), kWindowKey, nullptr);
  if (w->m_client != w->m_widget) g_object_set_data(G_OBJECT(w->m_client), kWindowKey, nullptr);
  w->m_widget = nullptr;
  w->m_client = nullptr;
  if (w->m_layerSurface) {
    cairo_surface_destroy(w->m_layerSurface);
    w->m_layerSurface = nullptr;
  }
  if (w->m_lastPaint) {
    cairo_surface_destroy(w->m_lastPaint);
    w->m_lastPaint = nullptr;
  }
  w->PostNcDestroy();
}

void Window::Impl::Connect(Window* w) {
  InstallMotionFilter();
  GtkWidget* c = w->m_client;
  g_object_set_data(G_OBJECT(w->m_widget), kWindowKey, w);
  g_object_set_data(G_OBJECT(c), kWindowKey, w);
  if (!w->m_foreignWidget) {
    gtk_widget_add_events(c, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                 GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                 GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    gtk_widget_set_can_focus(c, TRUE);
    g_signal_connect(c, "draw", G_CALLBACK(OnDraw), w);
  }
  g_signal_connect(c, "button-press-event", G_CALLBACK(OnButton), w);
  g_signal_connect(c, "button-release-event", G_CALLBACK(OnButton), w);
  g_signal_connect(c, "motion-notify-event", G_CALLBACK(OnMotion), w);
  g_signal_connect(c, "enter-notify-event", G_CALLBACK(OnCrossing), w);
  g_signal_connect(c, "leave-notify-event", G_CALLBACK(OnCrossing), w);
  g_signal_connect(c, "scroll-event", G_CALLBACK(OnScroll), w);
  g_signal_connect_after(w->m_widget, "realize", G_CALLBACK(OnRealize), w);
  if (w->m_toplevel) {
    g_signal_connect(w->m_widget, "key-press-event", G_CALLBACK(OnKey), w);
    g_signal_connect(w->m_widget, "key-release-event", G_CALLBACK(OnKey), w);
    g_signal_connect(w->m_widget, "configure-event", G_CALLBACK(OnConfigure), w);
    g_signal_connect(w->m_widget, "delete-event", G_CALLBACK(OnDelete), w);
    g_signal_connect(w->m_widget, "window-state-event", G_CALLBACK(OnWindowState), w);
    g_signal_connect(w->m_widget, "set-focus", G_CALLBACK(OnSetFocus), w);
  }
  g_signal_connect(w->m_widget, "destroy", G_CALLBACK(OnDestroy), w);
}

// --- Window ---

Window::Window() = default;

Window::~Window() {
  if (m_hwnd) DestroyWindow();
  // A window object may go before its GTK widget in odd orders; never leave
  // dangling pointers behind in the framework's globals.
  if (g_capture == this) g_capture = nullptr;
  if (g_focus == this) g_focus = nullptr;
  if (g_cursorWindow == this) g_cursorWindow = nullptr;
}

GtkWidget* Window::CreateClientWidget() { return gtk_layout_new(nullptr, nullptr); }

bool Window::CreateEx(DWORD exStyle, std::string_view title, DWORD style, const Rect& rect, Window* parent, int id) {
  if (m_hwnd) return false;
  const bool child = (style & WS_CHILD) != 0;
  if (child && (!parent || !parent->m_client)) return false;
  m_style = style & ~WS_VISIBLE;
  m_exStyle = exStyle;
  m_id = id;
  m_text = std::string(title);
  m_rect = rect;
  m_client = CreateClientWidget();
  if (!m_client) return false;
  if (child) {
    m_widget = m_client;
    m_parent = parent;
    parent->m_children.push_back(this);
    gtk_layout_put(GTK_LAYOUT(parent->m_client), m_widget, rect.left, rect.top);
    gtk_widget_set_size_request(m_widget, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
  } else {
    m_toplevel = true;
    m_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkScreen* screen = gtk_widget_get_screen(m_widget);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(m_widget, rgba);
    gtk_widget_set_app_paintable(m_widget, TRUE);
    gtk_window_set_decorated(GTK_WINDOW(m_widget), (style & WS_CAPTION) == WS_CAPTION);
    gtk_window_set_title(GTK_WINDOW(m_widget), m_text.c_str());
    gtk_window_set_resizable(GTK_WINDOW(m_widget), TRUE);
    if (exStyle & WS_EX_TOOLWINDOW) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_widget), TRUE);
    if (exStyle & WS_EX_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(m_widget), TRUE);
    gtk_container_add(GTK_CONTAINER(m_widget), m_client);
    gtk_widget_show(m_client);
    gtk_window_move(GTK_WINDOW(m_widget), rect.left, rect.top);
    gtk_window_resize(GTK_WINDOW(m_widget), std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    if (parent) {
      m_owner = parent->GetTopLevelParent();
      if (m_owner) {
        m_owner->m_owned.push_back(this);
        gtk_window_set_transient_for(GTK_WINDOW(m_widget), GTK_WINDOW(m_owner->m_widget));
      }
    }
  }
  m_hwnd = RegisterWindowHandle(
      [this](UINT msg, WPARAM wp, LPARAM lp) { SendMessage(msg, wp, lp); }, m_widget);
  Impl::Connect(this);
  PreSubclassWindow();
  CREATESTRUCT cs{rect.left, rect.top, rect.Width(), rect.Height(), m_style | (style & WS_VISIBLE), exStyle, parent,
                  id};
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow();
    return false;
  }
  if (!m_hwnd) return false;
  if (style & WS_DISABLED) EnableWindow(false);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

bool Window::CreateFromWidget(GtkWidget* widget, Window* parent, const Rect& rect, int id, DWORD style) {
  if (m_hwnd || !widget || !parent || !parent->m_client) return false;
  m_style = (style | WS_CHILD) & ~WS_VISIBLE;
  m_id = id;
  m_rect = rect;
  m_widget = m_client = widget;
  m_foreignWidget = true;
  m_parent = parent;
  parent->m_children.push_back(this);
  gtk_layout_put(GTK_LAYOUT(parent->m_client), widget, rect.left, rect.top);
  gtk_widget_set_size_request(widget, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
  m_hwnd = RegisterWindowHandle([this](UINT msg, WPARAM wp, LPARAM lp) { SendMessage(msg, wp, lp); }, m_widget);
  Impl::Connect(this);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

bool Window::DestroyWindow() {
  if (!m_hwnd || !m_widget) return false;
  gtk_widget_destroy(m_widget);  // OnDestroy does the rest
  return true;
}

Window* Window::FromHandle(HWND hwnd) {
  GtkWidget* w = WidgetFromHandle(hwnd);
  return w ? static_cast<Window*>(g_object_get_data(G_OBJECT(w), kWindowKey)) : nullptr;
}

GdkWindow* Window::GetGdkWindow() const { return m_widget ? gtk_widget_get_window(m_widget) : nullptr; }

LRESULT Window::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
  return DefWindowProc(msg, wParam, lParam);
}

LRESULT Window::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      auto* dc = reinterpret_cast<DC*>(wParam);
      if (!dc) return 0;
      HBRUSH brush = IsDialogWindow() ? OnCtlColor(dc, this, CTLCOLOR_DLG) : nullptr;
      if (brush && brush->IsValid()) dc->FillRect(GetClientRect(), brush);
      else dc->FillSolidRect(GetClientRect(), GetSysColor(COLOR_BTNFACE));
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND: {
      const UINT cmd = UINT(wParam) & 0xFFF0;
      if (cmd == SC_MOVE) return BeginSystemDrag(HTCAPTION) ? 0 : 1;
      if (cmd == SC_SIZE) {
        const int wmsz = int(wParam & 0xF);
        return BeginSystemDrag(wmsz ? wmsz + 9 : HTBOTTOMRIGHT) ? 0 : 1;
      }
      if (cmd == SC_MINIMIZE) ShowWindow(SW_MINIMIZE);
      else if (cmd == SC_MAXIMIZE) ShowWindow(SW_MAXIMIZE);
      else if (cmd == SC_RESTORE) ShowWindow(SW_RESTORE);
      else if (cmd == SC_CLOSE) SendMessage(WM_CLOSE);
      return 0;
    }
    case WM_NCLBUTTONDOWN:
      if (int(wParam) == HTCAPTION || (int(wParam) >= HTLEFT && int(wParam) <= HTBOTTOMRIGHT)) {
        BeginSystemDrag(int(wParam));
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SETCURSOR: {
      if (reinterpret_cast<HWND>(wParam) != m_hwnd) return FALSE;
      Window* parent = GetParent();
      if (!m_toplevel && parent && parent->SendMessage(WM_SETCURSOR, wParam, lParam)) return TRUE;
      fw::SetCursor(CursorForHit(int(std::int16_t(LOWORD(std::uintptr_t(lParam))))), this);
      return FALSE;
    }
    default:
      return 0;
  }
}

bool Window::PreTranslateMessage(MSG*) { return false; }
bool Window::OnCommand(WPARAM, LPARAM) { return false; }
HBRUSH Window::OnCtlColor(DC*, Window*, UINT) { return nullptr; }

LRESULT Window::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_hwnd) return 0;
  return WindowProc(msg, wParam, lParam);
}

bool Window::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return fw::PostMessage(m_hwnd, msg, wParam, lParam);
}

bool Window::FireChildEvent(ChildEvent& ev) {
  ev.controlId = m_id;
  ev.source = this;
  Window* owner = m_toplevel ? m_owner : m_parent;
  return owner && owner->m_hwnd ? owner->OnChildEvent(ev) : false;
}

bool Window::OnChildEvent(ChildEvent& ev) {
  auto it = m_sinks.find({ev.controlId, ev.eventId});
  if (it == m_sinks.end() || !it->second) return false;
  it->second(ev);
  return true;
}

void Window::SetEventSink(int controlId, int eventId, EventSink sink) {
  m_sinks[{controlId, eventId}] = std::move(sink);
}

Window* Window::GetParent() const { return m_toplevel ? m_owner : m_parent; }

void Window::SetOwner(Window* owner) {
  if (!m_toplevel) return;
  if (m_owner) {
    auto& v = m_owner->m_owned;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  m_owner = owner ? owner->GetTopLevelParent() : nullptr;
  if (m_owner) m_owner->m_owned.push_back(this);
  if (m_widget) gtk_window_set_transient_for(GTK_WINDOW(m_widget), m_owner ? GTK_WINDOW(m_owner->m_widget) : nullptr);
}

Window* Window::GetTopLevelParent() {
  Window* w = this;
  while (w && !w->m_toplevel) w = w->m_parent;
  return w;
}

Window* Window::GetDlgItem(int id) const {
  for (Window* c : m_children) {
    if (c->m_id == id) return c;
  }
  return nullptr;
}

Window* Window::GetNextDlgGroupItem(Window* ctl) const {
  auto it = std::find(m_children.begin(), m_children.end(), ctl);
  if (it == m_children.end()) return nullptr;
  size_t i = size_t(it - m_children.begin());
  size_t start = i;
  while (start > 0 && !(m_children[start]->m_style & WS_GROUP)) --start;
  size_t end = i + 1;
  while (end < m_children.size() && !(m_children[end]->m_style & WS_GROUP)) ++end;
  return i + 1 < end ? m_children[i + 1] : m_children[start];
}

Rect Window::GetWindowRect() const {
  if (m_toplevel || !m_parent) return m_rect;
  Point o{m_rect.left, m_rect.top};
  m_parent->ClientToScreen(o);
  return {o.x, o.y, o.x + m_rect.Width(), o.y + m_rect.Height()};
}

Rect Window::GetClientRect() const { return {0, 0, m_rect.Width(), m_rect.Height()}; }

void Window::ClientToScreen(Point& p) const {
  if (m_toplevel) {
    p.x += m_rect.left;
    p.y += m_rect.top;
    return;
  }
  if (!m_parent) return;
  p.x += m_rect.left;
  p.y += m_rect.top;
  m_parent->ClientToScreen(p);
}

void Window::ScreenToClient(Point& p) const {
  Point o{0, 0};
  ClientToScreen(o);
  p.x -= o.x;
  p.y -= o.y;
}

bool Window::MoveWindow(int x, int y, int cx, int cy, bool repaint) {
  (void)repaint;  // every change is painted anyway
  return SetWindowPos(x, y, cx, cy, SWP_NOZORDER);
}

bool Window::SetWindowPos(int x, int y, int cx, int cy, UINT flags) {
  if (!m_hwnd) return false;
  Rect nr = m_rect;
  if (!(flags & SWP_NOMOVE)) {
    nr.right = x + nr.Width();
    nr.bottom = y + nr.Height();
    nr.left = x;
    nr.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    nr.right = nr.left + std::max(cx, 0);
    nr.bottom = nr.top + std::max(cy, 0);
  }
  if (m_toplevel && gtk_widget_get_realized(m_widget) && nr != m_rect) {
    // A move and a resize may be confirmed one after the other.
    if (nr.TopLeft() != m_rect.TopLeft() && (nr.Width() != m_rect.Width() || nr.Height() != m_rect.Height())) {
      m_pendingGeometry.push_back({nr.left, nr.top, nr.left + m_rect.Width(), nr.top + m_rect.Height()});
    }
    m_pendingGeometry.push_back(nr);
    if (m_pendingGeometry.size() > 64) m_pendingGeometry.pop_front();
  }
  m_rect = nr;
  if (m_toplevel) {
    if (!(flags & SWP_NOMOVE)) gtk_window_move(GTK_WINDOW(m_widget), nr.left, nr.top);
    if (!(flags & SWP_NOSIZE)) gtk_window_resize(GTK_WINDOW(m_widget), std::max(nr.Width(), 1), std::max(nr.Height(), 1));
    if (GdkWindow* gw = gtk_widget_get_window(m_widget); gw && !(flags & SWP_NOMOVE)) {
      // One request for both, so the window is never seen moved but not yet sized.
      if (flags & SWP_NOSIZE) gdk_window_move(gw, nr.left, nr.top);
      else gdk_window_move_resize(gw, nr.left, nr.top, std::max(nr.Width(), 1), std::max(nr.Height(), 1));
    }
  } else if (m_parent && m_parent->m_client) {
    if (!(flags & SWP_NOMOVE)) gtk_layout_move(GTK_LAYOUT(m_parent->m_client), m_widget, nr.left, nr.top);
    if (!(flags & SWP_NOSIZE)) gtk_widget_set_size_request(m_widget, nr.Width(), nr.Height());
  }
  HWND keep = m_hwnd;
  if (!(flags & SWP_NOMOVE)) SendMessage(WM_MOVE, 0, MAKELPARAM(nr.left, nr.top));
  if (!(flags & SWP_NOSIZE) && FromHandle(keep)) SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(nr.Width(), nr.Height()));
  if (!FromHandle(keep)) return true;
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNOACTIVATE);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  if (!m_toplevel) {
    if (Window* top = GetTopLevelParent(); top && top->m_colorKeyed) Impl::UpdateShape(top);
  }
  return true;
}

bool Window::ShowWindow(int cmd) {
  if (!m_hwnd) return false;
  const bool wasVisible = IsWindowVisible();
  switch (cmd) {
    case SW_HIDE:
      if (m_toplevel) {
        for (Window* o : m_owned) {
          o->m_shownBeforeOwnerHid = o->IsWindowVisible();
          if (o->m_shownBeforeOwnerHid) o->ShowWindow(SW_HIDE);
        }
      }
      gtk_widget_hide(m_widget);
      m_style &= ~WS_VISIBLE;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      // With a window manager the pair is iconified (the taskbar restores
      // it); without one nothing would iconify a window, so it is hidden.
      if (m_toplevel) {
        const bool wm = HasWindowManager();
        m_minimized = true;
        for (Window* o : m_owned) {
          o->m_shownBeforeOwnerHid = o->IsWindowVisible();
          if (o->m_shownBeforeOwnerHid) {
            o->m_minimized = true;
            if (wm) gtk_window_iconify(GTK_WINDOW(o->m_widget));
            else gtk_widget_hide(o->m_widget);
          }
        }
        if (wm) gtk_window_iconify(GTK_WINDOW(m_widget));
        else gtk_widget_hide(m_widget);
        m_style |= WS_MINIMIZE;
        SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(m_rect.Width(), m_rect.Height()));
      }
      return wasVisible;
    default: {
      if (m_minimized) {
        m_minimized = false;
        m_style &= ~WS_MINIMIZE;
      }
      if (cmd == SW_MAXIMIZE) m_style |= WS_MAXIMIZE;
      else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) m_style &= ~WS_MAXIMIZE;
      gtk_widget_show(m_widget);
      m_style |= WS_VISIBLE;
      if (m_toplevel) {
        gtk_window_deiconify(GTK_WINDOW(m_widget));
        // gtk_window_move before mapping is only a hint; place it for real.
        if (GdkWindow* gw = gtk_widget_get_window(m_widget)) gdk_window_move(gw, m_rect.left, m_rect.top);
        for (Window* o : m_owned) {
          if (o->m_shownBeforeOwnerHid || o->m_minimized) {
            o->m_shownBeforeOwnerHid = false;
            o->m_minimized = false;
            o->m_style &= ~WS_MINIMIZE;
            gtk_widget_show(o->m_widget);
            gtk_window_deiconify(GTK_WINDOW(o->m_widget));
            o->m_style |= WS_VISIBLE;
          }
        }
        BringToTop();
      }
      break;
    }
  }
  if (!m_toplevel) {
    if (Window* top = GetTopLevelParent(); top && top->m_colorKeyed) Impl::UpdateShape(top);
  }
  return wasVisible;
}

void Window::SetIcon(const Bitmap& icon) {
  if (!m_toplevel || !m_widget) return;
  GdkPixbuf* pb = PixbufFromBitmap(icon);
  gtk_window_set_icon(GTK_WINDOW(m_widget), pb);
  g_object_unref(pb);
}

void Window::SetFullScreen(bool fullScreen) {
  if (!m_toplevel || !m_widget) return;
  if (HasWindowManager()) {
    if (fullScreen) gtk_window_fullscreen(GTK_WINDOW(m_widget));
    else gtk_window_unfullscreen(GTK_WINDOW(m_widget));
    return;
  }
  if (fullScreen) {
    const Rect m = GetMonitorRect();
    SetWindowPos(m.left, m.top, m.Width(), m.Height(), SWP_NOZORDER);
    BringToTop();
  }
}

void Window::BringToTop() {
  if (!m_toplevel || !m_widget) return;
  if (GdkWindow* gw = gtk_widget_get_window(m_widget)) gdk_window_raise(gw);
  for (Window* o : m_owned) {
    if (o->IsWindowVisible()) o->BringToTop();
  }
}

bool Window::IsWindowVisible() const {
  if (!m_widget) return false;
  if (m_toplevel) return gtk_widget_get_visible(m_widget);
  return gtk_widget_get_visible(m_widget) && m_parent && m_parent->IsWindowVisible();
}

bool Window::IsIconic() const { return m_minimized; }

bool Window::EnableWindow(bool enable) {
  if (!m_hwnd) return false;
  const bool wasDisabled = !IsWindowEnabled();
  if (enable) m_style &= ~WS_DISABLED;
  else m_style |= WS_DISABLED;
  gtk_widget_set_sensitive(m_client, enable);
  if (wasDisabled == enable) {
    SendMessage(WM_ENABLE, enable ? 1 : 0);
    Invalidate();
  }
  return wasDisabled;
}

bool Window::IsWindowEnabled() const { return !(m_style & WS_DISABLED); }

void Window::SetFocus() {
  if (!m_client) return;
  gtk_widget_grab_focus(m_client);
}

bool Window::HasFocus() const { return m_client && gtk_widget_is_focus(m_client); }

Window* Window::GetFocus() { return g_focus; }

void Window::Invalidate() {
  m_paintValid = false;
  if (m_client) gtk_widget_queue_draw(m_client);
}

void Window::UpdateWindow() {
  if (!m_client || !gtk_widget_get_realized(m_client)) return;
  // Paint now, without running the main loop (no other message may be
  // handled in the middle of the caller).
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (GdkWindow* gw = gtk_widget_get_window(m_client)) gdk_window_process_updates(gw, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void Window::SetWindowText(std::string_view text) {
  if (m_text != text && !m_toplevel) Invalidate();  // controls paint their text
  m_text = std::string(text);
  if (m_toplevel && m_widget) gtk_window_set_title(GTK_WINDOW(m_widget), m_text.c_str());
  Invalidate();
}

std::string Window::GetWindowText() const { return m_text; }

void Window::ModifyStyle(DWORD remove, DWORD add) {
  m_style = (m_style & ~remove) | add;
  if (m_toplevel && m_widget) gtk_window_set_decorated(GTK_WINDOW(m_widget), (m_style & WS_CAPTION) == WS_CAPTION);
}

void Window::ModifyStyleEx(DWORD remove, DWORD add) {
  const DWORD old = m_exStyle;
  m_exStyle = (m_exStyle & ~remove) | add;
  if (m_toplevel && m_widget && ((old ^ m_exStyle) & WS_EX_APPWINDOW)) {
    // An application window always has its taskbar entry.
    if (m_exStyle & WS_EX_APPWINDOW) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_widget), FALSE);
  }
  if (m_toplevel && m_widget && ((old ^ m_exStyle) & WS_EX_TOPMOST)) {
    gtk_window_set_keep_above(GTK_WINDOW(m_widget), (m_exStyle & WS_EX_TOPMOST) != 0);
  }
}

Window* Window::SetCapture() {
  Window* prev = g_capture;
  g_capture = this;
  if (prev && prev != this && prev->m_hwnd) prev->SendMessage(WM_CAPTURECHANGED, WPARAM(0), LPARAM(m_hwnd));
  return prev;
}

bool Window::ReleaseCapture() {
  Window* prev = g_capture;
  g_capture = nullptr;
  if (prev && prev->m_hwnd) prev->SendMessage(WM_CAPTURECHANGED, 0, 0);
  return true;
}

Window* Window::GetCapture() { return g_capture; }

bool Window::TrackMouseEvent(DWORD flags) {
  if (!m_hwnd) return false;
  if (flags & TME_CANCEL) {
    if (flags & TME_LEAVE) m_trackLeave = false;
    return true;
  }
  if (!(flags & TME_LEAVE)) return false;
  m_trackLeave = true;
  if (WindowFromPoint(GetCursorPos()) != this) {
    m_trackLeave = false;
    PostMessage(WM_MOUSELEAVE);
  }
  return true;
}

Window* Window::WindowFromPoint(Point screen) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  Point cur = GetCursorPos();
  if (cur == screen) {
    int wx = 0, wy = 0;
    GdkWindow* gw = gdk_device_get_window_at_position(pointer, &wx, &wy);
    if (!gw) return nullptr;
    gpointer user = nullptr;
    gdk_window_get_user_data(gw, &user);
    return user ? FromWidget(GTK_WIDGET(user)) : nullptr;
  }
  // Elsewhere: the deepest visible window of ours whose rectangle holds the point.
  Window* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    auto* top = static_cast<Window*>(g_object_get_data(G_OBJECT(l->data), kWindowKey));
    if (!top || !top->IsWindowVisible() || !top->GetWindowRect().PtInRect(screen)) continue;
    Window* w = top;
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (auto it = w->m_children.rbegin(); it != w->m_children.rend(); ++it) {
        if ((*it)->IsWindowVisible() && (*it)->GetWindowRect().PtInRect(screen)) {
          w = *it;
          deeper = true;
          break;
        }
      }
    }
    found = w;
  }
  g_list_free(tops);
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

bool Window::BeginSystemDrag(int hitCode) {
  Window* top = GetTopLevelParent();
  if (!top || !top->m_widget || !gtk_widget_get_realized(top->m_widget)) return false;
  const Point p = GetCursorPos();
  const guint32 time = gtk_get_current_event_time();
  if (hitCode == HTCAPTION) {
    gtk_window_begin_move_drag(GTK_WINDOW(top->m_widget), 1, p.x, p.y, time);
    return true;
  }
  bool ok = false;
  GdkWindowEdge edge = EdgeForHit(hitCode, &ok);
  if (!ok) return false;
  // The drag itself runs outside the program (window manager or GDK), so
  // WM_SIZING cannot see each proposal. Asking it once about an empty
  // rectangle gives the smallest size it allows, which the drag then keeps.
  Rect probe{top->m_rect.left, top->m_rect.top, top->m_rect.left, top->m_rect.top};
  top->SendMessage(WM_SIZING, WPARAM(hitCode - 9), reinterpret_cast<LPARAM>(&probe));
  if (top->m_widget && (probe.Width() > 0 || probe.Height() > 0)) {
    GdkGeometry hints{};
    hints.min_width = std::max(probe.Width(), 1);
    hints.min_height = std::max(probe.Height(), 1);
    gtk_window_set_geometry_hints(GTK_WINDOW(top->m_widget), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!top->m_widget) return false;
  gtk_window_begin_resize_drag(GTK_WINDOW(top->m_widget), edge, 1, p.x, p.y, time);
  return true;
}

UINT Window::SetTimer(UINT id, UINT elapseMs) {
  if (!m_hwnd) return 0;
  KillTimer(id);
  m_timers[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(elapseMs, 1u), OnTimer, new TimerData{m_hwnd, id},
                                    [](gpointer d) { delete static_cast<TimerData*>(d); });
  return id;
}

bool Window::KillTimer(UINT id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return false;
  g_source_remove(it->second);
  m_timers.erase(it);
  return true;
}

bool Window::SetWindowRgn(const Region* region, bool redraw) {
  if (!m_hwnd) return false;
  m_hasRegion = region != nullptr;
  m_region = region ? *region : Region();
  if (!m_toplevel) {
    if (GdkWindow* gw = gtk_widget_get_window(m_widget); gw && gtk_widget_get_realized(m_widget)) {
      gdk_window_shape_combine_region(gw, m_hasRegion ? m_region.Handle() : nullptr, 0, 0);
    }
    if (Window* top = GetTopLevelParent()) Impl::UpdateShape(top);
  } else {
    Impl::UpdateShape(this);
  }
  if (redraw) Invalidate();
  return true;
}

bool Window::UpdateLayeredWindow(const Point* dst, const DC& src) {
  if (!m_hwnd || !m_toplevel || !(m_exStyle & WS_EX_LAYERED)) return false;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src.Width(), src.Height());
  cairo_t* cr = cairo_create(copy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src.Surface(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (m_layerSurface) cairo_surface_destroy(m_layerSurface);
  m_layerSurface = copy;
  const Point at = dst ? *dst : m_rect.TopLeft();
  if (at != m_rect.TopLeft() || src.Width() != m_rect.Width() || src.Height() != m_rect.Height()) {
    SetWindowPos(at.x, at.y, src.Width(), src.Height(), SWP_NOZORDER);
  }
  if (!gtk_widget_get_realized(m_widget)) gtk_widget_realize(m_widget);
  Impl::UpdateShape(this);
  Invalidate();
  return true;
}

bool Window::SetLayeredWindowAttributes(COLORREF key, BYTE, DWORD flags) {
  if (!m_hwnd || !m_toplevel || !(m_exStyle & WS_EX_LAYERED)) return false;
  m_colorKeyed = (flags & LWA_COLORKEY) != 0;
  m_colorKey = key & 0x00FFFFFF;
  m_keyOpaqueValid = false;
  if (!gtk_widget_get_realized(m_widget)) gtk_widget_realize(m_widget);
  Impl::UpdateShape(this);
  Invalidate();
  for (Window* c : m_children) c->Invalidate();
  return true;
}

// --- free functions ---

bool HasWindowManager() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen || !GDK_IS_X11_SCREEN(screen)) return false;
  return std::strcmp(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
}

namespace {
// The primary monitor's geometry or work area; empty without a display.
Rect PrimaryMonitorArea(bool workArea) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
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

Size GetScreenSize() {
  const Rect r = PrimaryMonitorArea(false);
  return {r.Width(), r.Height()};
}

Rect AdjustWindowRect(const Rect& rc, DWORD style, bool menu) {
  Rect r = rc;
  int frame = 0;
  if ((style & WS_THICKFRAME) || (style & WS_DLGFRAME)) frame = 3;
  else if (style & WS_BORDER) frame = 1;
  r.Deflate(-frame);
  if ((style & WS_CAPTION) == WS_CAPTION) r.top -= 23;
  if (menu) r.top -= 20;
  return r;
}

void SetCursor(int idc, Window* wnd) {
  Window* w = wnd ? wnd : g_cursorWindow;
  if (!w || !w->GetClient()) return;
  GtkWidget* c = w->GetClient();
  GdkWindow* gw = GTK_IS_LAYOUT(c) ? gtk_layout_get_bin_window(GTK_LAYOUT(c)) : gtk_widget_get_window(c);
  if (!gw) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gw), CursorName(idc));
  gdk_window_set_cursor(gw, cursor);
  if (cursor) g_object_unref(cursor);
}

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
  gint ms = 400;
  if (GtkSettings* s = gtk_settings_get_default()) g_object_get(s, "gtk-double-click-time", &ms, nullptr);
  return unsigned(ms);
}

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  const gint64 end = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() >= end) return done();
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void PumpEvents() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace fw
