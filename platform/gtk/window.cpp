/*
 * Implements a Win32-style window on GTK 3 widgets: a top-level window is a GtkWindow holding a
 * client widget, a child is a widget placed in its parent's GtkLayout. Methods keep the window's
 * own record (m_rect, m_style, the lists of children and owned windows), pass changes on to GTK
 * and report them through SendMessage to WindowProc. Messages sent this way run at once, and a
 * handler may destroy the window, so code that goes on afterwards checks the handle again. Capture
 * and focus are plain pointers shared by all windows.
 */
#include "platform/window.h"

#include <algorithm>

#include "platform/inputmap.h"
#include "platform/gtk/windowinternal.h"

namespace fw {

using namespace detail;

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

// Children are put in with gtk_layout_put, so a window that is to have children needs a GtkLayout
// as its client widget.
GtkWidget* Window::CreateClientWidget() { return gtk_layout_new(nullptr, nullptr); }

bool Window::CreateEx(DWORD exStyle, std::string_view title, DWORD style, const Rect& requested, Window* parent,
                      int id) {
  if (m_hwnd) return false;
  const Rect rect = ClampWindowRect(requested);
  const bool child = (style & WS_CHILD) != 0;
  if (child && (!parent || !parent->m_client)) return false;
  // WS_VISIBLE is left out until ShowWindow really shows the window at the end; WM_CREATE still
  // sees it in the style it is given.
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
    // A visual with alpha lets the window have transparent parts. It has to be chosen before the
    // widget is realized.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(m_widget, rgba);
    gtk_widget_set_app_paintable(m_widget, TRUE);
    // WS_CAPTION is made of two bits, so it is compared as a whole: WS_BORDER alone must not bring
    // a title bar.
    gtk_window_set_decorated(GTK_WINDOW(m_widget), (style & WS_CAPTION) == WS_CAPTION);
    gtk_window_set_title(GTK_WINDOW(m_widget), m_text.c_str());
    gtk_window_set_resizable(GTK_WINDOW(m_widget), TRUE);
    if (exStyle & WS_EX_TOOLWINDOW) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_widget), TRUE);
    if (exStyle & WS_EX_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(m_widget), TRUE);
    gtk_container_add(GTK_CONTAINER(m_widget), m_client);
    // Only the client is shown here; the top-level widget stays hidden until ShowWindow.
    gtk_widget_show(m_client);
    gtk_window_move(GTK_WINDOW(m_widget), rect.left, rect.top);
    gtk_window_resize(GTK_WINDOW(m_widget), std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    if (parent) {
      // Owners are top-level windows, so a child given as parent stands for the window it lies in.
      m_owner = parent->GetTopLevelParent();
      if (m_owner) {
        m_owner->m_owned.push_back(this);
        gtk_window_set_transient_for(GTK_WINDOW(m_widget), GTK_WINDOW(m_owner->m_widget));
      }
    }
  }
  // The handle must exist before WM_CREATE, since SendMessage drops everything while m_hwnd is
  // null.
  m_hwnd = RegisterWindowHandle(
      [this](UINT msg, WPARAM wp, LPARAM lp) { SendMessage(msg, wp, lp); }, m_widget);
  Impl::Connect(this);
  PreSubclassWindow();
  CREATESTRUCT cs{rect.left, rect.top, rect.Width(), rect.Height(), m_style | (style & WS_VISIBLE), exStyle, parent,
                  id};
  // A handler refuses creation by returning -1, and the half-made window is taken down again.
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow();
    return false;
  }
  // The WM_CREATE handler may have destroyed the window and still returned something other than
  // -1.
  if (!m_hwnd) return false;
  if (style & WS_DISABLED) EnableWindow(false);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

// Wraps a widget made elsewhere as a child window. It serves as both outer and client widget, and
// neither PreSubclassWindow nor WM_CREATE runs for it. The widget must not be in a container yet,
// as gtk_layout_put gives it its parent.
bool Window::CreateFromWidget(GtkWidget* widget, Window* parent, const Rect& requested, int id, DWORD style) {
  if (m_hwnd || !widget || !parent || !parent->m_client) return false;
  const Rect rect = ClampWindowRect(requested);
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

// Null once the handle no longer leads to a widget, which makes this the test for whether a window
// outlived a message.
Window* Window::FromHandle(HWND hwnd) {
  GtkWidget* w = WidgetFromHandle(hwnd);
  return w ? static_cast<Window*>(g_object_get_data(G_OBJECT(w), kWindowKey)) : nullptr;
}

GdkWindow* Window::GetGdkWindow() const { return m_widget ? gtk_widget_get_window(m_widget) : nullptr; }

LRESULT Window::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return EraseBackground(reinterpret_cast<DC*>(wParam));
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND: {
      // The low four bits of a system command are not part of it; for SC_SIZE they name the edge.
      const UINT cmd = UINT(wParam) & 0xFFF0;
      if (cmd == SC_MOVE) return BeginSystemDrag(HTCAPTION) ? 0 : 1;
      if (cmd == SC_SIZE) {
        const int wmsz = int(wParam & 0xF);
        // Sizing edges count from 1 and hit codes from HTLEFT, 10: 0xF002 gives edge 2 and hit
        // code 11, HTRIGHT. Without an edge the bottom right corner is dragged.
        return BeginSystemDrag(wmsz ? wmsz + 9 : HTBOTTOMRIGHT) ? 0 : 1;
      }
      if (cmd == SC_MINIMIZE) ShowWindow(SW_MINIMIZE);
      else if (cmd == SC_MAXIMIZE) ShowWindow(SW_MAXIMIZE);
      else if (cmd == SC_RESTORE) ShowWindow(SW_RESTORE);
      else if (cmd == SC_CLOSE) SendMessage(WM_CLOSE);
      return 0;
    }
    case WM_NCLBUTTONDOWN:
      // The codes from HTLEFT to HTBOTTOMRIGHT are consecutive and cover the four edges and four
      // corners.
      if (int(wParam) == HTCAPTION || (int(wParam) >= HTLEFT && int(wParam) <= HTBOTTOMRIGHT)) {
        BeginSystemDrag(int(wParam));
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SETCURSOR: {
      // A child passes the message to its parent with its own handle in wParam. The parent's
      // default handling stops here and returns FALSE, which leaves the child to set its cursor.
      if (reinterpret_cast<HWND>(wParam) != m_hwnd) return FALSE;
      Window* parent = GetParent();
      if (!m_toplevel && parent && parent->SendMessage(WM_SETCURSOR, wParam, lParam)) return TRUE;
      // The hit code is a signed 16-bit value: HTTRANSPARENT, -1, arrives as 0xFFFF and would
      // otherwise be read as 65535.
      fw::SetCursor(CursorForHit(int(std::int16_t(LOWORD(std::uintptr_t(lParam))))), this);
      return FALSE;
    }
    default:
      return 0;
  }
}

LRESULT Window::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_hwnd) return 0;
  return WindowProc(msg, wParam, lParam);
}

bool Window::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return fw::PostMessage(m_hwnd, msg, wParam, lParam);
}

// Leaves the old owner's list before joining the new one, so a window is never hidden, shown or
// raised by two owners. A null owner makes it independent; for a child the call does nothing.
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

// m_rect is in screen coordinates for a top-level window and relative to the parent for a child. A
// child at 10, 20 in a top-level window at 100, 100 gives 110, 120.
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

// Takes the screen position of this window's own origin and subtracts it, so it stays the exact
// reverse of ClientToScreen at any depth.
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
  // Starts from the present rectangle, so whatever the flags exclude keeps its value.
  Rect nr = m_rect;
  if (!(flags & SWP_NOMOVE)) nr = Rect::FromSize(x, y, nr.Width(), nr.Height());
  if (!(flags & SWP_NOSIZE)) nr = Rect::FromSize(nr.left, nr.top, std::max(cx, 0), std::max(cy, 0));
  nr = ClampWindowRect(nr);
  if (m_toplevel && gtk_widget_get_realized(m_widget) && nr != m_rect) {
    // A move and a resize may be confirmed one after the other.
    if (nr.TopLeft() != m_rect.TopLeft() && (nr.Width() != m_rect.Width() || nr.Height() != m_rect.Height())) {
      // The state in between has the new position with the old size: going from 0, 0 at 100 x 100
      // to 50, 0 at 200 x 100 queues 50, 0 at 100 x 100 first, then the final rectangle.
      m_pendingGeometry.push_back({nr.left, nr.top, nr.left + m_rect.Width(), nr.top + m_rect.Height()});
    }
    m_pendingGeometry.push_back(nr);
    if (m_pendingGeometry.size() > 64) m_pendingGeometry.pop_front();
  }
  // Stored before any message goes out, so WM_MOVE and WM_SIZE handlers already read the new
  // rectangle.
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
  // The handle is copied because a handler may delete this object; from here on members are
  // touched only after FromHandle has found the window again.
  HWND keep = m_hwnd;
  if (!(flags & SWP_NOMOVE)) SendMessage(WM_MOVE, 0, MAKELPARAM(nr.left, nr.top));
  if (!(flags & SWP_NOSIZE) && FromHandle(keep)) SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(nr.Width(), nr.Height()));
  if (!FromHandle(keep)) return true;
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNOACTIVATE);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  if (!m_toplevel) {
    // A colour-keyed top-level window has a shape that depends on its children, so moving,
    // resizing, showing or hiding one means working it out again.
    if (Window* top = GetTopLevelParent(); top && top->m_colorKeyed) Impl::UpdateShape(top);
  }
  return true;
}

// Returns whether the window was visible before, not whether the call worked. Hiding or minimizing
// a top-level window takes its owned windows along and marks those that were visible; the next
// showing command brings the marked ones back.
bool Window::ShowWindow(int cmd) {
  if (!m_hwnd) return false;
  const bool wasVisible = IsWindowVisible();
  switch (cmd) {
    case SW_HIDE:
      if (m_toplevel) {
        for (Window* o : m_owned) {
          // Noted before hiding, since afterwards each owned window would count as hidden. The
          // nested call does the same for windows they own in turn.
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
        // The size sent is the unchanged normal one; SIZE_MINIMIZED is what tells the handler
        // about the state.
        SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(m_rect.Width(), m_rect.Height()));
      }
      return wasVisible;
    // Every command other than hiding and minimizing shows the window and ends a minimized state.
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
          // Owned windows without either mark were hidden on their own account and stay hidden.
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


// Shows the window now if its owner is visible or it has none. Otherwise it stays hidden and takes
// the mark that ShowWindow looks for when the owner is next shown.
void Window::ShowWithOwner() {
  if (!m_owner || m_owner->IsWindowVisible()) {
    ShowWindow(SW_SHOW);
    return;
  }
  if (IsWindowVisible()) ShowWindow(SW_HIDE);
  m_shownBeforeOwnerHid = true;
}

void Window::SetFullScreen(bool fullScreen) {
  if (!m_toplevel || !m_widget) return;
  if (HasWindowManager()) {
    if (fullScreen) gtk_window_fullscreen(GTK_WINDOW(m_widget));
    else gtk_window_unfullscreen(GTK_WINDOW(m_widget));
    return;
  }
  // Without a window manager only entering full screen changes the geometry; the former rectangle
  // is not kept here, so going back is up to the caller.
  if (fullScreen) {
    const Rect m = GetMonitorRect();
    SetWindowPos(m.left, m.top, m.Width(), m.Height(), SWP_NOZORDER);
    BringToTop();
  }
}

void Window::BringToTop() {
  if (!m_toplevel || !m_widget) return;
  if (GdkWindow* gw = gtk_widget_get_window(m_widget)) gdk_window_raise(gw);
  // Owned windows are raised after their owner, or it would cover them.
  for (Window* o : m_owned) {
    if (o->IsWindowVisible()) o->BringToTop();
  }
}

// A child counts as visible only if all windows above it are. A top-level window iconified by a
// window manager still counts as visible, while one hidden for lack of a window manager does not;
// IsIconic is true for both.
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
  // Equal values mean a real change: disabled and now enabled (both true), or enabled and now
  // disabled (both false). Repeating a state sends no WM_ENABLE.
  if (wasDisabled == enable) {
    SendMessage(WM_ENABLE, enable ? 1 : 0);
    Invalidate();
  }
  return wasDisabled;
}

bool Window::IsWindowEnabled() const { return !(m_style & WS_DISABLED); }

void Window::SetFocus() {
  if (!m_client || (m_exStyle & WS_EX_NOACTIVATE)) return;
  gtk_widget_grab_focus(m_client);
}

// True means the window is active already or focus was asked for; the window system may grant it
// later or not at all. A hidden, minimized or unrealized window is refused.
bool Window::SetForegroundWindow() {
  if (!m_toplevel || !m_widget || !IsWindowVisible() || m_minimized) return false;
  GdkWindow* gw = gtk_widget_get_window(m_widget);
  if (!gw) return false;
  if (gtk_window_is_active(GTK_WINDOW(m_widget))) return true;
  if (HasWindowManager()) {
    const guint32 time = gtk_get_current_event_time();
    gtk_window_present_with_time(GTK_WINDOW(m_widget), time ? time : GDK_CURRENT_TIME);
  } else {
    // The time of the event at hand may be older than the focus change of
    // the window that had the keyboard last (a message box); X would ignore it.
    gdk_window_focus(gw, GDK_CURRENT_TIME);
  }
  return true;
}

// Tells whether the client is the focus widget within its own top-level window, which holds even
// while another top-level window has the keyboard. GetFocus instead reads the pointer shared by
// all windows.
bool Window::HasFocus() const { return m_client && gtk_widget_is_focus(m_client); }

Window* Window::GetFocus() { return g_focus; }


void Window::SetWindowText(std::string_view text) {
  if (m_text != text && !m_toplevel) Invalidate();  // controls paint their text
  m_text = std::string(text);
  if (m_toplevel && m_widget) gtk_window_set_title(GTK_WINDOW(m_widget), m_text.c_str());
  Invalidate();
}

std::string Window::GetWindowText() const { return m_text; }

// Records the bits and updates the frame only. Changing WS_VISIBLE or WS_DISABLED here does not
// touch the widget; ShowWindow and EnableWindow do that.
void Window::ModifyStyle(DWORD remove, DWORD add) {
  m_style = (m_style & ~remove) | add;
  if (m_toplevel && m_widget) gtk_window_set_decorated(GTK_WINDOW(m_widget), (m_style & WS_CAPTION) == WS_CAPTION);
}

void Window::ModifyStyleEx(DWORD remove, DWORD add) {
  const DWORD old = m_exStyle;
  m_exStyle = (m_exStyle & ~remove) | add;
  // XOR leaves the bits that differ, so GTK is called only when this style really changed.
  if (m_toplevel && m_widget && ((old ^ m_exStyle) & WS_EX_APPWINDOW)) {
    // An application window always has its taskbar entry.
    if (m_exStyle & WS_EX_APPWINDOW) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_widget), FALSE);
  }
  if (m_toplevel && m_widget && ((old ^ m_exStyle) & WS_EX_TOPMOST)) {
    gtk_window_set_keep_above(GTK_WINDOW(m_widget), (m_exStyle & WS_EX_TOPMOST) != 0);
  }
  // A widget made elsewhere keeps its own focus setting.
  if (!m_toplevel && m_client && !m_foreignWidget && ((old ^ m_exStyle) & WS_EX_NOACTIVATE)) {
    gtk_widget_set_can_focus(m_client, !(m_exStyle & WS_EX_NOACTIVATE));
  }
}

Window* Window::SetCapture() {
  Window* prev = g_capture;
  // Set before the old holder is told, so its WM_CAPTURECHANGED handler already sees the new one.
  // Capturing again from the same window sends nothing.
  g_capture = this;
  if (prev && prev != this && prev->m_hwnd) prev->SendMessage(WM_CAPTURECHANGED, WPARAM(0), LPARAM(m_hwnd));
  return prev;
}

// Releases the capture whichever window holds it. The pointer is cleared before the message, so a
// handler that calls this again finds no holder and does not loop.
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
  // With the pointer already outside there may be no leave event to wait for, so the message is
  // posted at once. Posting lets the caller finish first.
  if (WindowFromPoint(GetCursorPos()) != this) {
    m_trackLeave = false;
    PostMessage(WM_MOUSELEAVE);
  }
  return true;
}

bool Window::BeginSystemDrag(int hitCode) {
  // The whole top-level window is dragged, so a child can serve as its title bar or size grip.
  Window* top = GetTopLevelParent();
  if (!top || !top->m_widget || !gtk_widget_get_realized(top->m_widget)) return false;
  const Point p = GetCursorPos();
  const guint32 time = gtk_get_current_event_time();
  if (hitCode == HTCAPTION) {
    gtk_window_begin_move_drag(GTK_WINDOW(top->m_widget), 1, p.x, p.y, time);
    return true;
  }
  const int edge = input::EdgeForHit(hitCode);
  // Negative for hit codes that name no edge or corner, which cannot start a resize.
  if (edge < 0) return false;
  // The drag itself runs outside the program (window manager or GDK), so
  // WM_SIZING cannot see each proposal. Asking it once about an empty
  // rectangle gives the smallest size it allows, which the drag then keeps.
  Rect probe{top->m_rect.left, top->m_rect.top, top->m_rect.left, top->m_rect.top};
  // The reverse of the step in DefWindowProc: HTBOTTOMRIGHT, 17, becomes sizing edge 8.
  top->SendMessage(WM_SIZING, WPARAM(hitCode - 9), reinterpret_cast<LPARAM>(&probe));
  // If the handler left the rectangle empty it sets no minimum, and the hints stay as they were.
  // The widget is checked again because the handler may have destroyed the window.
  if (top->m_widget && (probe.Width() > 0 || probe.Height() > 0)) {
    GdkGeometry hints{};
    hints.min_width = std::max(probe.Width(), 1);
    hints.min_height = std::max(probe.Height(), 1);
    gtk_window_set_geometry_hints(GTK_WINDOW(top->m_widget), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!top->m_widget) return false;
  gtk_window_begin_resize_drag(GTK_WINDOW(top->m_widget), GdkWindowEdge(edge), 1, p.x, p.y, time);
  return true;
}

}  // namespace fw
