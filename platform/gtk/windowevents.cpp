// The one place GDK events become messages, and the signal wiring of a
// window's widgets.
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>

#include "platform/inputmap.h"
#include "platform/gtk/windowinternal.h"

namespace fw {
namespace detail {

// Turns GTK signals on a window's widgets into MSG records for its Window. Pointer and key
// handlers pick a target, build the MSG, offer it to Route and, if no filter takes it, deliver it
// with SendMessage. A message handler may destroy its window, so the code keeps the HWND and looks
// it up again before using the target. Connect wires the signals; OnDestroy takes them off and
// clears m_hwnd and any of the shared capture, focus and cursor pointers that name the window.
Window* g_capture = nullptr;
Window* g_focus = nullptr;
Window* g_cursorWindow = nullptr;

// A null widget gives null, which callers rely on when no widget has the focus.
Window* FromWidget(GtkWidget* w) {
  for (; w; w = gtk_widget_get_parent(w)) {
    if (auto* win = static_cast<Window*>(g_object_get_data(G_OBJECT(w), kWindowKey))) return win;
  }
  return nullptr;
}

namespace {

// The last button press, for turning a second press into a double click.
struct LastPress {
  // Null after a reset, so the next press on a live window cannot match and starts a new pair.
  HWND hwnd = nullptr;
  guint button = 0;
  guint32 time = 0;
  int x = 0, y = 0;
} g_lastPress;


// GDK holds back the last pointer motion of a burst until the frame clock of
// its window runs a flush, and sometimes nothing requests one: a motion
// that ends a drag off a button would then wait for the next input event.
// Every motion seen on the X connection therefore asks our toplevels' frame
// clocks for a flush.
GdkFilterReturn MotionFilter(GdkXEvent* xevent, GdkEvent*, gpointer) {
  // Motion selected through XInput2 arrives as GenericEvent, not MotionNotify, so both count. A
  // GenericEvent may be something else; the extra flush request is harmless.
  const int type = static_cast<XEvent*>(xevent)->type;
  if (type != MotionNotify && type != GenericEvent) return GDK_FILTER_CONTINUE;
  g_autoptr(GList) tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    // Toplevels without the key are not fw windows and are passed over; one that is not realized
    // has no GdkWindow yet.
    if (!g_object_get_data(G_OBJECT(l->data), kWindowKey)) continue;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(l->data));
    if (!gw) continue;
    if (GdkFrameClock* clock = gdk_window_get_frame_clock(gw)) {
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
    }
  }
  // The filter only watches: GDK must still translate the event.
  return GDK_FILTER_CONTINUE;
}

}  // namespace

void InstallMotionFilter() {
  static bool installed = false;
  // The flag is set only once a display exists, so an early call does not use up the one
  // installation and a later Connect can still make it.
  if (installed || !gdk_display_get_default()) return;
  installed = true;
  gdk_window_add_filter(nullptr, MotionFilter, nullptr);
}

}  // namespace detail

using namespace detail;

// Starts at the target and climbs through its parents; the first filter to return true ends the
// walk and the message is not delivered. A filter that deletes its window must return true,
// because after false the loop reads that window's parent.
bool Window::Impl::Route(Window* target, MSG* msg) {
  for (Window* w = target; w; w = w->GetParent()) {
    if (w->PreTranslateMessage(msg)) return true;
  }
  return false;
}

// A GtkLayout has an outer GdkWindow and a bin window inside it, and crossings can be reported for
// both. Only the bin window counts, so one pass of the pointer is not handled twice.
bool Window::Impl::OwnBinWindow(Window* w, GdkWindow* win) {
  if (w->m_foreignWidget || !GTK_IS_LAYOUT(w->m_client)) return true;
  return win == gtk_layout_get_bin_window(GTK_LAYOUT(w->m_client));
}

// A live capture window takes the event whichever widget it came from. The client point is
// therefore computed from root coordinates: the event's own x and y are relative to the widget
// that received it, not to the target.
Window* Window::Impl::MouseTarget(Window* w, double rootX, double rootY, Point* client) {
  Window* target = (g_capture && g_capture->m_hwnd) ? g_capture : w;
  Point p{int(rootX), int(rootY)};
  target->ScreenToClient(p);
  *client = p;
  return target;
}

// Returns FALSE for a foreign widget so that it still handles the click itself, unless a filter
// took the message or the target was destroyed by the hit test.
gboolean Window::Impl::OnButton(GtkWidget*, GdkEventButton* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  const gboolean consumed = w->m_foreignWidget ? FALSE : TRUE;
  if (!w->m_hwnd) return FALSE;
  // GDK sends these in addition to the ordinary presses. Double clicks are worked out below from
  // the ordinary ones, so passing these on would report a click twice.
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
    // The times are unsigned 32-bit milliseconds, so the difference stays right when the counter
    // wraps: 0x10 - 0xFFFFFFF0 is 32. Window and button must match too, and the pointer may have
    // strayed 4 pixels at most on each axis.
    if (g_lastPress.hwnd == keep && g_lastPress.button == ev->button && ev->time - g_lastPress.time <= interval &&
        std::abs(g_lastPress.x - screen.x) <= 4 && std::abs(g_lastPress.y - screen.y) <= 4) {
      msg += 2;  // ...DOWN -> ...DBLCLK
      // Forgetting the pair makes a quick third press a plain DOWN again: DOWN, DBLCLK, DOWN.
      g_lastPress = LastPress{};
    } else {
      g_lastPress = LastPress{keep, ev->button, ev->time, screen.x, screen.y};
    }
  }
  WPARAM mk = input::MouseKeys(ev->state);
  // The state holds the buttons before this event.
  const WPARAM bit = ev->button == 1 ? MK_LBUTTON : ev->button == 3 ? MK_RBUTTON : MK_MBUTTON;
  // A left press with no button held before gives MK_LBUTTON, and its release, whose state still
  // has the button, gives the mask without it.
  mk = press ? (mk | bit) : (mk & ~bit);
  MSG m{keep, msg, mk, MAKELPARAM(pt.x, pt.y), ev->time, screen};
  // Under capture there is no hit test: the window that holds the pointer gets client messages
  // wherever the pointer is.
  if (!g_capture) {
    const LRESULT hit = target->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    // The hit test runs the window's own code, which may have destroyed it.
    if (!Window::FromHandle(keep)) return TRUE;
    // A left press on a caption or border turns into its non-client message, with the hit code in
    // wParam and screen coordinates in lParam. Other buttons and releases there are dropped. Codes
    // up to HTNOWHERE fall through and are sent as client messages.
    if (hit != HTCLIENT && hit > HTNOWHERE && ev->button == 1 && press) {
      m.message = msg == WM_LBUTTONDBLCLK ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN;
      m.wParam = WPARAM(hit);
      m.lParam = MAKELPARAM(screen.x, screen.y);
    } else if (hit != HTCLIENT && hit > HTNOWHERE) {
      return consumed;
    }
  }
  if (Route(target, &m)) return TRUE;
  // A filter may have destroyed the target even though it returned false, hence the new lookup.
  if (Window* t = Window::FromHandle(keep)) t->SendMessage(m.message, m.wParam, m.lParam);
  return consumed;
}

// Unlike OnButton, without capture any hit other than HTCLIENT ends here, after the cursor has
// been set, and yields no WM_MOUSEMOVE.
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
    // Set before the message goes out, so that code run by WM_SETCURSOR already finds the window
    // it is for.
    g_cursorWindow = target;
    // The low word carries the hit code and the high word the mouse message that caused the
    // request.
    target->SendMessage(WM_SETCURSOR, WPARAM(keep), MAKELPARAM(int(hit), int(WM_MOUSEMOVE)));
    if (!Window::FromHandle(keep)) return TRUE;
    if (hit != HTCLIENT) return consumed;
  }
  MSG m{keep, WM_MOUSEMOVE, input::MouseKeys(ev->state), MAKELPARAM(pt.x, pt.y), ev->time, screen};
  if (Route(target, &m)) return TRUE;
  if (Window* t = Window::FromHandle(keep)) t->SendMessage(m.message, m.wParam, m.lParam);
  return consumed;
}

gboolean Window::Impl::OnCrossing(GtkWidget*, GdkEventCrossing* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd || !OwnBinWindow(w, ev->window)) return FALSE;
  // Crossings made by a grab starting are skipped, as the pointer has not moved. Those from a grab
  // ending count, since the pointer may by then be over another window.
  if (ev->mode != GDK_CROSSING_NORMAL && ev->mode != GDK_CROSSING_UNGRAB) return FALSE;
  if (ev->type == GDK_ENTER_NOTIFY) {
    w->m_pointerInside = true;
  } else {
    w->m_pointerInside = false;
    // Leave tracking is one-shot: it has to be requested again after each WM_MOUSELEAVE. The
    // message is posted, so it runs later from the main loop and not inside this signal.
    if (w->m_trackLeave) {
      w->m_trackLeave = false;
      w->PostMessage(WM_MOUSELEAVE);
    }
  }
  return FALSE;
}

// Goes to the window under the pointer even while another has the capture. One wheel step is 120;
// a smooth delta_y of 0.5 gives -60. Horizontal steps and smooth amounts that truncate to 0 are
// left to GTK.
gboolean Window::Impl::OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd) return FALSE;
  int delta = 0;
  if (ev->direction == GDK_SCROLL_UP) delta = 120;
  else if (ev->direction == GDK_SCROLL_DOWN) delta = -120;
  else if (ev->direction == GDK_SCROLL_SMOOTH) delta = int(-ev->delta_y * 120);
  if (!delta) return FALSE;
  const Point screen{int(ev->x_root), int(ev->y_root)};
  // The delta travels as 16 bits in the high word: -120 becomes 0xFF88, which a receiver must read
  // as signed. The coordinates in lParam are screen ones, as is usual for the wheel.
  MSG m{w->m_hwnd, WM_MOUSEWHEEL, MAKEWPARAM(unsigned(input::MouseKeys(ev->state)), unsigned(delta & 0xFFFF)),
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
  // With no focused widget, or one outside any live fw window, the toplevel itself gets the key.
  if (!target || !target->m_hwnd) target = top;
  const UINT vk = input::VkFromKeyval(ev->keyval);
  if (!vk) return FALSE;
  const bool down = ev->type == GDK_KEY_PRESS;
  const bool alt = (ev->state & GDK_MOD1_MASK) != 0;
  const UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1 sits in the low word and the hardware keycode in bits 16 to 23. Keycode 0x26
  // gives 0x00260001 on press and 0xC0260001 on release, where the two top bits mark a key that
  // was down and is going up.
  LPARAM lp = 1 | (LPARAM(ev->hardware_keycode & 0xFF) << 16);
  if (!down) lp |= LPARAM(0xC0000000u);
  Point screen = GetCursorPos();
  HWND keep = target->m_hwnd;
  MSG m{keep, msg, vk, lp, ev->time, screen};
  if (Route(target, &m)) return TRUE;
  Window* t = Window::FromHandle(keep);
  if (!t) return TRUE;
  // A foreign widget gets the key from GTK itself, so it is offered to the filters but not sent as
  // a message.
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
  // A match also drops the requests before it: with A, B and C pending, an event for B leaves only
  // C.
  if (it != pending.end()) {
    pending.erase(pending.begin(), it + 1);
    return FALSE;
  }
  // A rectangle nobody asked for comes from outside, such as the user dragging the window, and
  // makes the outstanding expectations void.
  pending.clear();
  if (nr == w->m_rect) return FALSE;
  const bool moved = nr.TopLeft() != w->m_rect.TopLeft();
  const bool sized = nr.Width() != w->m_rect.Width() || nr.Height() != w->m_rect.Height();
  // Stored before the messages, so their handlers already read the new geometry.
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
  // Already equal when the program itself minimized or restored the window; stopping here keeps
  // ShowWindow from being called again for its own effect.
  if (iconic == w->m_minimized) return FALSE;
  // The window manager (taskbar) changed it: follow with the owned windows.
  w->ShowWindow(iconic ? SW_MINIMIZE : SW_RESTORE);
  return FALSE;
}

gboolean Window::Impl::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (w->m_hwnd) w->SendMessage(WM_CLOSE);
  // TRUE stops GTK from destroying the window by default; whether it closes is up to the WM_CLOSE
  // handler.
  return TRUE;
}

void Window::Impl::OnSetFocus(GtkWindow* window, GtkWidget* widget, gpointer) {
  // The signal's default handler, which moves the focus, runs after this one, so GTK still names
  // the old widget here.
  Window* oldW = FromWidget(gtk_window_get_focus(window));
  Window* newW = FromWidget(widget);
  // Focus moving between two widgets inside one window is no change for that window.
  if (oldW == newW) return;
  HWND oldH = oldW ? oldW->m_hwnd : nullptr;
  HWND newH = newW ? newW->m_hwnd : nullptr;
  g_focus = newW;
  if (oldW && oldH) oldW->SendMessage(WM_KILLFOCUS, WPARAM(newH));
  // The WM_KILLFOCUS handler may have destroyed the new window, so its handle is checked again.
  if (newW && newH && Window::FromHandle(newH)) newW->SendMessage(WM_SETFOCUS, WPARAM(oldH));
}

void Window::Impl::OnRealize(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd) return;
  // A region set before realization had no GdkWindow to go to and is applied now. The toplevel's
  // shape follows, since it can depend on its children.
  if (!w->m_toplevel && w->m_hasRegion) {
    gdk_window_shape_combine_region(gtk_widget_get_window(w->m_widget), w->m_region.Handle(), 0, 0);
  }
  if (Window* top = w->GetTopLevelParent()) UpdateShape(top);
}

void Window::Impl::OnDestroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // A second "destroy" emission finds the handle cleared and does nothing.
  if (!w->m_hwnd) return;
  // Owned windows go first, as they cannot outlive their owner.
  std::vector<Window*> owned = w->m_owned;
  // Walks a copy, because each owned window removes itself from m_owned as it goes.
  for (Window* o : owned) o->DestroyWindow();
  w->SendMessage(WM_DESTROY);
  // Children go after their parent's WM_DESTROY and before its PostNcDestroy.
  std::vector<Window*> children = w->m_children;
  // Destroying a child's widget runs this handler for the child, which erases it from m_children;
  // hence a copy here too.
  for (Window* c : children) {
    if (c->m_hwnd && c->m_widget) gtk_widget_destroy(c->m_widget);
  }
  // A timer source left in the main loop would fire into a window that is gone.
  for (auto& [id, source] : w->m_timers) g_source_remove(source);
  w->m_timers.clear();
  if (g_capture == w) g_capture = nullptr;
  if (g_focus == w) g_focus = nullptr;
  if (g_cursorWindow == w) g_cursorWindow = nullptr;
  // Only after WM_DESTROY, whose handlers still need a valid handle.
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
  // Widgets may outlive the window (a browser someone else holds): none of
  // their handlers may reach this object afterwards.
  g_signal_handlers_disconnect_by_data(w->m_widget, w);
  // Client and outer widget may be the same object, which then needs clearing only once.
  if (w->m_client != w->m_widget) g_signal_handlers_disconnect_by_data(w->m_client, w);
  g_object_set_data(G_OBJECT(w->m_widget), kWindowKey, nullptr);
  if (w->m_client != w->m_widget) g_object_set_data(G_OBJECT(w->m_client), kWindowKey, nullptr);
  w->m_widget = nullptr;
  w->m_client = nullptr;
  w->m_layerSurface.reset();
  w->m_lastPaint.reset();
  // Comes last, with handle, links and widgets already released, and w is not touched afterwards,
  // so an override may delete the object.
  w->PostNcDestroy();
}

void Window::Impl::Connect(Window* w) {
  InstallMotionFilter();
  GtkWidget* c = w->m_client;
  // Both widgets carry the key, so FromWidget finds the window from either.
  g_object_set_data(G_OBJECT(w->m_widget), kWindowKey, w);
  g_object_set_data(G_OBJECT(c), kWindowKey, w);
  // A foreign widget draws itself and keeps its own event mask and focus setting; only the
  // handlers below are added.
  if (!w->m_foreignWidget) {
    gtk_widget_add_events(c, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                 GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                 GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    gtk_widget_set_can_focus(c, !(w->m_exStyle & WS_EX_NOACTIVATE));
    g_signal_connect(c, "draw", G_CALLBACK(OnDraw), w);
  }
  g_signal_connect(c, "button-press-event", G_CALLBACK(OnButton), w);
  g_signal_connect(c, "button-release-event", G_CALLBACK(OnButton), w);
  g_signal_connect(c, "motion-notify-event", G_CALLBACK(OnMotion), w);
  g_signal_connect(c, "enter-notify-event", G_CALLBACK(OnCrossing), w);
  g_signal_connect(c, "leave-notify-event", G_CALLBACK(OnCrossing), w);
  g_signal_connect(c, "scroll-event", G_CALLBACK(OnScroll), w);
  // OnRealize needs the GdkWindow that the widget's own realize handler creates.
  g_signal_connect_after(w->m_widget, "realize", G_CALLBACK(OnRealize), w);
  // GTK delivers keys, geometry, state and close requests to the toplevel widget, so child windows
  // do not connect to them.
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

}  // namespace fw
