// fw::Window on real HWNDs. One window class whose procedure hands every
// message to the fw::Window stored with the handle; WM_PAINT and
// WM_ERASEBKGND reach WindowProc in the framework's form (wParam: DC*), the
// rest with the system's own numbers and parameters.
#include "platform/window.h"

#include <algorithm>

#include "platform/win32/icon.h"
#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

namespace fw {

namespace {
constexpr wchar_t kClassName[] = L"fwWindow";
// The window holding the mouse capture, kept beside the system's own record. Proc clears it when
// the system moves the capture elsewhere, and Forget when the window goes, so it does not dangle.
Window* g_capture = nullptr;

ATOM RegisterClassOnce();
}  // namespace

struct Window::Impl {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT Paint(Window* w);
  static void Forget(Window* w);
};

namespace {
ATOM RegisterClassOnce() {
  // The static runs the registration once per process. A refusal is remembered too: the atom stays
  // zero and each later CreateEx fails.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS the system sends no double-click messages to windows of this class.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Window::Impl::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

Rect FromRECT(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

// Draws background and content into an off-screen DC of the full client size and copies the result
// in one step, so a half-drawn state is not seen. BeginPaint and EndPaint run even for an empty
// client area: they validate the update region, without which WM_PAINT would keep coming.
LRESULT Window::Impl::Paint(Window* w) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(w->m_hwnd, &ps);
  const Rect client = w->GetClientRect();
  if (hdc && !client.IsEmpty()) {
    DC dc(client.Width(), client.Height());
    w->WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
    w->WindowProc(WM_PAINT, reinterpret_cast<WPARAM>(&dc), 0);
    BitBlt(hdc, 0, 0, dc.Width(), dc.Height(), dc.GetHDC(), 0, 0, SRCCOPY);
    ++w->m_paintCount;
  }
  EndPaint(w->m_hwnd, &ps);
  return 0;
}

// Cuts the links in both directions, so no parent, child, owner or owned window keeps a pointer to
// this one, and frees the icon. It runs on WM_NCDESTROY, from the destructor and after a failed
// creation; a second run finds null pointers and empty lists and changes nothing.
void Window::Impl::Forget(Window* w) {
  if (g_capture == w) g_capture = nullptr;
  if (w->m_parent) std::erase(w->m_parent->m_children, w);
  if (w->m_owner) std::erase(w->m_owner->m_owned, w);
  for (Window* c : w->m_children) c->m_parent = nullptr;
  for (Window* o : w->m_owned) o->m_owner = nullptr;
  w->m_children.clear();
  w->m_owned.clear();
  w->m_parent = nullptr;
  w->m_owner = nullptr;
  w->m_timers.clear();
  if (w->m_icon) DestroyIcon(w->m_icon);
  w->m_icon = nullptr;
  w->m_hwnd = nullptr;
}

LRESULT CALLBACK Window::Impl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* w = static_cast<Window*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    // Set here, before CreateWindowExW has returned to CreateEx, so that handlers running during
    // creation can already use the handle.
    w->m_hwnd = hwnd;
  }
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages arrive before WM_NCCREATE has stored the pointer, and others after it was
  // cleared on destruction; the system handles both.
  if (!w) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      w->PreSubclassWindow();
      // The framework's form: the geometry a handler may change.
      const auto* sys = reinterpret_cast<CREATESTRUCTW*>(lParam);
      fw::CREATESTRUCT cs{sys->x, sys->y, sys->cx, sys->cy, w->m_style, w->m_exStyle,
                          w->m_toplevel ? w->m_owner : w->m_parent, w->m_id};
      const LRESULT r = w->WindowProc(msg, 0, reinterpret_cast<LPARAM>(&cs));
      // A handler that changes cx from 200 to 300 gets the window resized here. A result of -1
      // refuses the creation, so nothing is moved then; returning it makes CreateWindowExW fail.
      if (r != -1 && (cs.x != sys->x || cs.y != sys->y || cs.cx != sys->cx || cs.cy != sys->cy)) {
        const Rect c = ClampWindowRect(Rect::FromSize(cs.x, cs.y, cs.cx, cs.cy));
        ::SetWindowPos(hwnd, nullptr, c.left, c.top, c.Width(), c.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return r;
    }
    case WM_PAINT:
      return Paint(w);
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT erases into its own context
    case WM_TIMER:
      // KillTimer leaves a WM_TIMER that is already queued in place. Its ID is no longer in
      // m_timers, so the late message is dropped here.
      if (!w->m_timers.count(UINT(wParam))) return 0;
      break;
    case WM_MOUSELEAVE:
      w->m_trackLeave = false;
      break;
    case WM_CAPTURECHANGED:
      // The system took the capture away (a move loop, another window).
      if (g_capture == w && reinterpret_cast<HWND>(lParam) != hwnd) g_capture = nullptr;
      break;
    case WM_SIZE:
      w->m_minimized = wParam == SIZE_MINIMIZED;
      break;
    case WM_NCDESTROY: {
      // Forget needs the object alive and clears its handle; the stored pointer goes next.
      // PostNcDestroy comes last because an override may delete the object: after it, only the
      // handle and the message's parameters may be used.
      Forget(w);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      w->PostNcDestroy();
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    default:
      break;
  }
  return w->WindowProc(msg, wParam, lParam);
}

Window::Window() = default;

Window::~Window() {
  if (m_hwnd) {
    // Clearing the pointer first keeps the messages sent during destruction away from an object
    // whose derived part is already gone. The handle is saved because Forget sets m_hwnd to null.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    HWND h = m_hwnd;
    Impl::Forget(this);
    ::DestroyWindow(h);
  }
}

// Fills in the members and links to the parent before the system call, because WM_CREATE arrives
// inside it and its handler may look at them. Without WS_CHILD, `parent` becomes the owner. An
// object that already has a window is refused.
bool Window::CreateEx(DWORD exStyle, std::string_view title, DWORD style, const Rect& requested, Window* parent,
                      int id) {
  if (m_hwnd || !RegisterClassOnce()) return false;
  const Rect r = ClampWindowRect(requested);
  m_toplevel = !(style & WS_CHILD);
  m_style = style;
  m_exStyle = exStyle;
  m_id = id;
  m_text = std::string(title);
  HWND parentHwnd = parent ? parent->m_hwnd : nullptr;
  if (m_toplevel) {
    m_owner = parent;
    if (parent) parent->m_owned.push_back(this);
  } else {
    if (!parent) return false;
    m_parent = parent;
    parent->m_children.push_back(this);
  }
  const std::wstring wtitle = win32::Widen(title);
  // WS_VISIBLE is held back so that the window appears only after WM_CREATE has run and any
  // geometry it changed is applied. For a child window the menu parameter carries the control ID.
  HWND hwnd = CreateWindowExW(exStyle, kClassName, wtitle.c_str(), style & ~WS_VISIBLE, r.left, r.top, r.Width(),
                              r.Height(), parentHwnd,
                              m_toplevel ? nullptr : reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), this);
  if (!hwnd) {
    // Takes the object out of the parent's list again, which it joined before the call.
    Impl::Forget(this);
    return false;
  }
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return true;
}

bool Window::DestroyWindow() { return m_hwnd && ::DestroyWindow(m_hwnd); }

// The stored pointer means something only for this class in this process: other classes may keep
// anything in that slot, and another process has its own addresses. Hence both checks before the
// cast. A longer class name is cut to 31 characters and still does not match.
Window* Window::FromHandle(HWND hwnd) {
  if (!hwnd || !::IsWindow(hwnd)) return nullptr;
  ::DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId()) return nullptr;
  wchar_t cls[32] = {};
  if (!GetClassNameW(hwnd, cls, 32) || std::wstring_view(cls) != kClassName) return nullptr;
  return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Erase, paint and create messages carry framework pointers (DC*, fw::CREATESTRUCT), which the
// system would misread, so these three are answered here and not passed on.
LRESULT Window::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return EraseBackground(reinterpret_cast<DC*>(wParam));
    case WM_PAINT:
      return 0;
    case WM_CREATE:
      return 0;
    default:
      // Hit-testing, system moves and sizes, cursors and closing are the system's.
      return m_hwnd ? DefWindowProcW(m_hwnd, msg, wParam, lParam) : 0;
  }
}

// Calls WindowProc directly and so skips the bookkeeping in Proc: a WM_SIZE sent this way leaves
// m_minimized as it was. PostMessage goes through the queue and does reach Proc.
LRESULT Window::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_hwnd ? WindowProc(msg, wParam, lParam) : 0;
}

bool Window::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_hwnd && PostMessageW(m_hwnd, msg, wParam, lParam);
}

void Window::SetOwner(Window* owner) {
  if (!m_toplevel || owner == m_owner) return;
  if (m_owner) std::erase(m_owner->m_owned, this);
  m_owner = owner;
  if (owner) owner->m_owned.push_back(this);
  // For a top-level window this slot sets the owner, not a parent.
  if (m_hwnd) SetWindowLongPtrW(m_hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner ? owner->m_hwnd : nullptr));
}

Rect Window::GetWindowRect() const {
  RECT r{};
  if (m_hwnd) ::GetWindowRect(m_hwnd, &r);
  return FromRECT(r);
}

Rect Window::GetClientRect() const {
  RECT r{};
  if (m_hwnd) ::GetClientRect(m_hwnd, &r);
  return FromRECT(r);
}

void Window::ClientToScreen(Point& p) const {
  POINT pt{p.x, p.y};
  if (m_hwnd) ::ClientToScreen(m_hwnd, &pt);
  p = {pt.x, pt.y};
}

void Window::ScreenToClient(Point& p) const {
  POINT pt{p.x, p.y};
  if (m_hwnd) ::ScreenToClient(m_hwnd, &pt);
  p = {pt.x, pt.y};
}

bool Window::MoveWindow(int x, int y, int cx, int cy, bool repaint) {
  const Rect r = ClampWindowRect(Rect::FromSize(x, y, cx, cy));
  return m_hwnd && ::MoveWindow(m_hwnd, r.left, r.top, r.Width(), r.Height(), repaint);
}

bool Window::SetWindowPos(int x, int y, int cx, int cy, UINT flags) {
  const Rect r = ClampWindowRect(Rect::FromSize(x, y, cx, cy));
  // Stacking is left alone whatever the flags say.
  return m_hwnd && ::SetWindowPos(m_hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), flags | SWP_NOZORDER);
}

// Returns whether the window was visible before, not whether the call succeeded.
bool Window::ShowWindow(int cmd) {
  if (!m_hwnd) return false;
  const bool was = ::IsWindowVisible(m_hwnd);
  // The system minimises owned windows with their owner but leaves them
  // alone when the owner is hidden or shown: that is done here.
  if (m_toplevel && cmd == SW_HIDE) {
    // Marks just the owned windows that were visible. With B shown and C hidden, hiding the owner
    // marks B, and showing it again brings back B alone. The calls recurse, so windows owned by B
    // follow.
    for (Window* o : m_owned) {
      if (o->IsWindowVisible()) {
        o->ShowWindow(SW_HIDE);
        o->m_shownBeforeOwnerHid = true;
      }
    }
  }
  ::ShowWindow(m_hwnd, cmd);
  if (cmd == SW_HIDE) m_style &= ~WS_VISIBLE;
  else m_style |= WS_VISIBLE;
  if (m_toplevel && cmd != SW_HIDE && cmd != SW_MINIMIZE) {
    for (Window* o : m_owned) {
      if (!o->m_shownBeforeOwnerHid) continue;
      o->m_shownBeforeOwnerHid = false;
      o->ShowWindow(SW_SHOWNOACTIVATE);
    }
  }
  return was;
}

// With the owner hidden, the window stays hidden but is marked, and the owner's next ShowWindow
// that neither hides nor minimises brings it up.
void Window::ShowWithOwner() {
  if (!m_owner || m_owner->IsWindowVisible()) {
    ShowWindow(SW_SHOWNOACTIVATE);
    return;
  }
  if (IsWindowVisible()) ShowWindow(SW_HIDE);
  m_shownBeforeOwnerHid = true;
}

bool Window::IsWindowVisible() const { return m_hwnd && ::IsWindowVisible(m_hwnd); }
bool Window::IsIconic() const { return m_hwnd && ::IsIconic(m_hwnd); }

bool Window::EnableWindow(bool enable) {
  if (!m_hwnd) return false;
  // ModifyStyle writes m_style back as a whole; if this bit were not kept in step, a later style
  // change would undo the enabling or disabling.
  if (enable) m_style &= ~WS_DISABLED;
  else m_style |= WS_DISABLED;
  return ::EnableWindow(m_hwnd, enable);
}

bool Window::IsWindowEnabled() const { return m_hwnd && ::IsWindowEnabled(m_hwnd); }

void Window::SetFocus() {
  if (m_hwnd && !(m_exStyle & WS_EX_NOACTIVATE)) ::SetFocus(m_hwnd);
}

bool Window::HasFocus() const { return m_hwnd && ::GetFocus() == m_hwnd; }

bool Window::SetForegroundWindow() {
  if (!m_hwnd || !::IsWindowVisible(m_hwnd) || ::IsIconic(m_hwnd)) return false;
  return ::SetForegroundWindow(m_hwnd);
}

Window* Window::GetFocus() { return FromHandle(::GetFocus()); }

void Window::Invalidate() {
  // No erase is asked for, since Paint fills the background itself.
  if (m_hwnd) InvalidateRect(m_hwnd, nullptr, FALSE);
}

void Window::UpdateWindow() {
  if (m_hwnd) ::UpdateWindow(m_hwnd);
}

void Window::SetWindowText(std::string_view text) {
  m_text = std::string(text);
  if (m_hwnd) SetWindowTextW(m_hwnd, win32::Widen(text).c_str());
}

std::string Window::GetWindowText() const { return m_text; }

void Window::ModifyStyle(DWORD remove, DWORD add) {
  const DWORD before = m_style;
  m_style = (m_style & ~remove) | add;
  if (!m_hwnd) return;
  // The visible bit is taken from the system's current state, so adding or removing WS_VISIBLE
  // here does not show or hide the window.
  SetWindowLongPtrW(m_hwnd, GWL_STYLE, LONG_PTR(m_style & ~WS_VISIBLE) | (::IsWindowVisible(m_hwnd) ? WS_VISIBLE : 0));
  // A frame that comes or goes changes the client area now, as on GTK.
  constexpr DWORD kFrame = WS_CAPTION | WS_THICKFRAME | WS_DLGFRAME | WS_BORDER | WS_POPUP;
  // The XOR leaves the bits that changed. The system caches frame data, and only SWP_FRAMECHANGED
  // makes it work out the client area again.
  if ((before ^ m_style) & kFrame) {
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

void Window::ModifyStyleEx(DWORD remove, DWORD add) {
  const DWORD before = m_exStyle;
  m_exStyle = (m_exStyle & ~remove) | add;
  if (!m_hwnd) return;
  SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, LONG_PTR(m_exStyle));
  // Writing the bit alone does not restack the window; SetWindowPos has to move it into or out of
  // the topmost group.
  if ((before ^ m_exStyle) & WS_EX_TOPMOST) {
    ::SetWindowPos(m_hwnd, (m_exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void Window::BringToTop() {
  if (!m_hwnd) return;
  ::SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Owned windows are raised after their owner, so they end up above it.
  for (Window* o : m_owned) o->BringToTop();
}

void Window::SetIcon(const Bitmap& icon) {
  if (!m_hwnd || !m_toplevel) return;
  HICON h = win32::IconFromBitmap(icon);
  if (!h) return;
  // One picture for both sizes: the system scales it.
  SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(h));
  SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(h));
  // The old icon is destroyed only now that the window has stopped using it. The new one belongs
  // to this object until the next SetIcon or Forget.
  if (m_icon) DestroyIcon(m_icon);
  m_icon = h;
}

void Window::SetFullScreen(bool fullScreen) {
  if (!m_hwnd || !fullScreen) return;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTOPRIMARY), &mi)) return;
  // rcMonitor is the whole monitor, taskbar area included. Its left edge may be negative: from
  // -1920 to 0 gives a width of 1920.
  const RECT& r = mi.rcMonitor;
  ::SetWindowPos(m_hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
}

Window* Window::SetCapture() {
  // Read before the system call, which sends WM_CAPTURECHANGED to the previous holder and thereby
  // clears g_capture.
  Window* previous = g_capture;
  if (m_hwnd) ::SetCapture(m_hwnd);
  g_capture = this;
  return previous;
}

bool Window::ReleaseCapture() {
  g_capture = nullptr;
  return ::ReleaseCapture();
}

Window* Window::GetCapture() { return g_capture; }

bool Window::TrackMouseEvent(DWORD flags) {
  if (!m_hwnd) return false;
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof(tme);
  tme.dwFlags = flags;
  tme.hwndTrack = m_hwnd;
  // True for TME_LEAVE alone, false when TME_CANCEL comes with it. A request ends with its
  // WM_MOUSELEAVE, so it must be made anew each time.
  m_trackLeave = !(flags & TME_CANCEL) && (flags & TME_LEAVE);
  return ::TrackMouseEvent(&tme);
}

Window* Window::WindowFromPoint(Point screen) { return FromHandle(::WindowFromPoint(POINT{screen.x, screen.y})); }

Point Window::GetCursorPos() {
  POINT p{};
  ::GetCursorPos(&p);
  return {p.x, p.y};
}

// Moves or sizes the top-level window, even when called on a child: HTCAPTION moves it, and the
// codes from HTLEFT to HTBOTTOMRIGHT drag an edge or corner.
bool Window::BeginSystemDrag(int hitCode) {
  Window* top = GetTopLevelParent();
  if (!top || !top->m_hwnd) return false;
  if (hitCode != HTCAPTION && (hitCode < HTLEFT || hitCode > HTBOTTOMRIGHT)) return false;
  // The system's own move/size loop; it sends WM_SIZING with each proposal.
  ::ReleaseCapture();
  // The message takes screen coordinates. It is posted, not sent, so this call returns before the
  // system's loop starts.
  const Point p = GetCursorPos();
  ::PostMessageW(top->m_hwnd, WM_NCLBUTTONDOWN, WPARAM(hitCode), MAKELONG(p.x, p.y));
  return true;
}

UINT Window::SetTimer(UINT id, UINT elapseMs) {
  if (!m_hwnd || !::SetTimer(m_hwnd, id, elapseMs, nullptr)) return 0;
  // Proc lets WM_TIMER through only for IDs recorded here. Setting an ID again replaces its
  // interval.
  m_timers[id] = elapseMs;
  return id;
}

bool Window::KillTimer(UINT id) {
  if (!m_hwnd || !m_timers.erase(id)) return false;
  return ::KillTimer(m_hwnd, id);
}

bool Window::SetWindowRgn(const Region* region, bool redraw) {
  if (!m_hwnd) return false;
  m_hasRegion = region != nullptr;
  m_region = region ? *region : Region();
  // The system owns the region it is given: hand it a copy.
  HRGN copy = nullptr;
  if (region) {
    // CombineRgn needs an existing region to write into, hence the empty one. With no `region` the
    // copy stays null, which removes the window's shape.
    copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, region->Handle(), nullptr, RGN_COPY);
  }
  return ::SetWindowRgn(m_hwnd, copy, redraw);
}

// The window takes the size of `src`; a null `dst` leaves its position alone. The constant alpha
// of 255 adds no fading, so the pixels' own alpha, premultiplied into their colours, decides.
bool Window::UpdateLayeredWindow(const Point* dst, const DC& src) {
  if (!m_hwnd || !(m_exStyle & WS_EX_LAYERED)) return false;
  POINT to{};
  if (dst) to = {dst->x, dst->y};
  SIZE size{src.Width(), src.Height()};
  POINT from{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  HDC screen = GetDC(nullptr);
  const BOOL ok = ::UpdateLayeredWindow(m_hwnd, screen, dst ? &to : nullptr, &size, src.GetHDC(), &from, 0, &blend,
                                        ULW_ALPHA);
  ReleaseDC(nullptr, screen);
  if (ok) ++m_paintCount;
  return ok;
}

bool Window::SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags) {
  if (!m_hwnd || !(m_exStyle & WS_EX_LAYERED)) return false;
  m_colorKeyed = flags & LWA_COLORKEY;
  m_colorKey = key;
  return ::SetLayeredWindowAttributes(m_hwnd, key, alpha, flags);
}

}  // namespace fw
