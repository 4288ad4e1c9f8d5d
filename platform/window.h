#pragma once
// Windows of the framework. A fw::Window is a window handle with a message
// procedure and the usual window operations. On Windows the handle is a real
// HWND whose window procedure dispatches to WindowProc. On GTK it is a widget
// with a handle from the message.h registry. Toplevels are GtkWindows on an RGBA visual (so any of them can
// become layered) holding a GtkLayout as client area; child windows are
// GtkLayouts placed in their parent's client area, or any GtkWidget handed to
// CreateFromWidget (the browser). All GDK events become messages in one place
// (windowevents.cpp), after PreTranslateMessage has seen them along the chain
// child -> parent -> ... -> owner.
//
// UI thread only, except PostMessage.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dc.h"
#include "platform/message.h"
#include "platform/types.h"

#ifdef _WIN32
struct HICON__;
#else
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkWindow GdkWindow;
#endif

namespace fw {

class Window;

#ifndef _WIN32
// Owns one reference to a cairo surface.
struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const;
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
#endif

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  unsigned time = 0;
  Point pt;  // cursor position in screen coordinates
};

// WM_CREATE's lParam points at this; a handler may change the geometry,
// which is applied after WM_CREATE returns.
struct CREATESTRUCT {
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  Window* parent = nullptr;
  int id = 0;
};

// An event a child control raises for its owner (the browser's
// BeforeNavigate2 250 and DocumentComplete 259, for instance). Handlers may
// set `cancel` where the event allows it.
struct ChildEvent {
  int controlId = 0;
  int eventId = 0;
  std::string url;  // UTF-8
  std::string targetFrame;  // UTF-8; a navigation's named target, if any
  bool cancel = false;
  Window* source = nullptr;  // the control that raised it
};
using EventSink = std::function<void(ChildEvent&)>;

// Cursor shapes, with the numbers of the usual IDC_ names.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_HAND = 32649;

// The pointer over a hit code, as the system shows it: resize arrows on the
// borders and corners, the arrow elsewhere.
constexpr int CursorForHit(int hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

class Window {
 public:
  Window();
  virtual ~Window();  // destroys the window if it still exists
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- creation and destruction ---
  // With WS_CHILD: a child control at `rect` (client coordinates of
  // `parent`) with control ID `id`. Otherwise a toplevel at `rect` (screen
  // coordinates) owned by `parent` (may be null). Sends WM_CREATE (a -1
  // result destroys the window and fails); shows it if WS_VISIBLE. Every
  // rectangle a window takes, here or later, goes through ClampWindowRect.
  bool CreateEx(DWORD exStyle, std::string_view titleUtf8, DWORD style, const Rect& rect, Window* parent, int id = 0);
#ifndef _WIN32
  // Adopts `widget` (floating reference taken) as child control `id` of
  // `parent` at `rect`. Its GDK events become messages like any other's,
  // but are left to the widget as well.
  bool CreateFromWidget(GtkWidget* widget, Window* parent, const Rect& rect, int id,
                        DWORD style = WS_CHILD | WS_VISIBLE);
#endif
  // Destroys owned windows, then this window with its children; each gets
  // WM_DESTROY, then PostNcDestroy.
  bool DestroyWindow();
  virtual void PostNcDestroy() {}

  HWND GetSafeHwnd() const { return m_hwnd; }
  static Window* FromHandle(HWND hwnd);
  bool IsAlive() const { return m_hwnd != nullptr; }
#ifndef _WIN32
  GtkWidget* GetWidget() const { return m_widget; }   // outer widget (GtkWindow for toplevels)
  GtkWidget* GetClient() const { return m_client; }   // client area, holds child controls
  GdkWindow* GetGdkWindow() const;                    // realized GDK window of the outer widget
#endif
  bool IsToplevel() const { return m_toplevel; }

  // --- messages ---
  // The message map: override, handle what the class handles, pass the rest
  // to the base class's WindowProc (which ends in DefWindowProc).
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Default handling (moves, sizes, system commands, hit codes, cursors, erase).
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Sees every input message (keys, mouse) aimed at this window or its
  // descendants before dispatch; true = consumed.
  virtual bool PreTranslateMessage(MSG* msg);
  // WM_COMMAND; true = handled.
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  // Control-colour request for `wnd` (this window or a child); null = the
  // default colours.
  virtual HBRUSH OnCtlColor(DC* dc, Window* wnd, UINT ctlColor);

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  // --- child events (event-sink table by control ID) ---
  // Raised by a child control: goes to the control's owner (its parent
  // window for a child, else its owner). Returns whether a sink handled it.
  bool FireChildEvent(ChildEvent& ev);
  // Default: runs the sink registered for (controlId, eventId).
  virtual bool OnChildEvent(ChildEvent& ev);
  void SetEventSink(int controlId, int eventId, EventSink sink);

  // --- relations ---
  Window* GetParent() const;  // parent of a child; owner of a toplevel
  Window* GetOwner() const { return m_owner; }
  void SetOwner(Window* owner);
  Window* GetTopLevelParent();  // the toplevel that holds this window
  Window* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return m_id; }
  const std::vector<Window*>& GetChildren() const { return m_children; }
  // Next control of `ctl`'s group (WS_GROUP starts one) among this window's
  // children, wrapping at the group's end; `ctl` itself when alone.
  Window* GetNextDlgGroupItem(Window* ctl) const;

  // --- geometry ---
  Rect GetWindowRect() const;  // screen coordinates
  Rect GetClientRect() const;  // (0, 0, width, height)
  void ClientToScreen(Point& p) const;
  void ScreenToClient(Point& p) const;
  bool MoveWindow(int x, int y, int cx, int cy, bool repaint = true);
  bool MoveWindow(const Rect& r, bool repaint = true) { return MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint); }
  // SWP_NOMOVE, SWP_NOSIZE, SWP_NOZORDER (stacking is left alone in any case),
  // SWP_SHOWWINDOW, SWP_HIDEWINDOW. Sends WM_MOVE / WM_SIZE when they change.
  bool SetWindowPos(int x, int y, int cx, int cy, UINT flags);

  // --- state ---
  bool ShowWindow(int cmd);  // owned windows are hidden and shown with their owner
  // An owned toplevel shows now if its owner is visible, else the next time
  // its owner shows, in the same pass: both map together.
  void ShowWithOwner();
  bool IsWindowVisible() const;
  bool IsIconic() const;
  bool EnableWindow(bool enable);
  bool IsWindowEnabled() const;
  void SetFocus();  // does nothing for a WS_EX_NOACTIVATE control
  bool HasFocus() const;
  // Asks for the keyboard for a shown toplevel: the window manager activates
  // it; without one it takes the X input focus. A hidden or minimised window
  // stays so (false).
  bool SetForegroundWindow();
  static Window* GetFocus();
  void Invalidate();
  void UpdateWindow();  // paints what is invalid now
  void SetWindowText(std::string_view textUtf8);
  std::string GetWindowText() const;
  DWORD GetStyle() const { return m_style; }
  DWORD GetExStyle() const { return m_exStyle; }
  void ModifyStyle(DWORD remove, DWORD add);
  // WS_EX_TOPMOST keeps a toplevel above others; WS_EX_NOACTIVATE keeps a
  // child control from taking the keyboard focus.
  void ModifyStyleEx(DWORD remove, DWORD add);
  void BringToTop();  // raises a toplevel, then its owned windows above it
  // Big and small icon of a toplevel (taskbar, window list).
  void SetIcon(const Bitmap& icon);
  // Full screen on the monitor the window is on, above every panel. With a
  // window manager the window asks it for its full-screen state; without one
  // it is placed over the monitor and raised. Leaving restores nothing by
  // itself: the caller places the window again.
  void SetFullScreen(bool fullScreen);

  // --- mouse ---
  Window* SetCapture();  // returns the previous capture window
  static bool ReleaseCapture();
  static Window* GetCapture();
  // TME_LEAVE: post WM_MOUSELEAVE once when the pointer leaves this window
  // (at once if it is not over it). TME_CANCEL | TME_LEAVE disarms it.
  bool TrackMouseEvent(DWORD flags);
  static Window* WindowFromPoint(Point screen);
  static Point GetCursorPos();
  // Begins the system move (HTCAPTION) or size drag (HTLEFT..HTBOTTOMRIGHT)
  // with the pressed left button; returns at once, the drag runs in the main
  // loop. Before a size drag the toplevel gets one WM_SIZING (wParam: the
  // WMSZ_ edge, lParam: Rect* of an empty rectangle at the window's corner);
  // the size it makes of it is the smallest the drag allows.
  bool BeginSystemDrag(int hitCode);

  // --- timers ---
  UINT SetTimer(UINT id, UINT elapseMs);  // WM_TIMER(id) every elapseMs
  bool KillTimer(UINT id);

  // --- shape and layers ---
  // The window's visible and clickable area; null = the whole window.
  bool SetWindowRgn(const Region* region, bool redraw);
  bool HasWindowRgn() const { return m_hasRegion; }
  const Region& GetWindowRgn() const { return m_region; }
  // Shows `src` with its per-pixel alpha (source over what lies beneath) at
  // screen point `dst` (null: where the window is), sized to the surface.
  // Pixels of alpha 0 let input through. Needs WS_EX_LAYERED.
  bool UpdateLayeredWindow(const Point* dst, const DC& src);
  // LWA_COLORKEY: pixels this window and its fw children paint in `key`
  // are invisible and let input through. Needs WS_EX_LAYERED.
  bool SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags);
  static constexpr DWORD LWA_COLORKEY = 0x1;
  static constexpr DWORD LWA_ALPHA = 0x2;
  // Number of times the window painted itself (draw passes), for tests.
  int PaintCount() const { return m_paintCount; }

  // Internal to the framework (event translation and painting).
  struct Impl;

 protected:
#ifndef _WIN32
  // Creates the GtkWidget that becomes this window (for CreateEx). Default:
  // a GtkLayout. Toplevels wrap it in a GtkWindow.
  virtual GtkWidget* CreateClientWidget();
#endif
  // Called once the widget exists, before WM_CREATE.
  virtual void PreSubclassWindow() {}
  // Whether WM_ERASEBKGND's default asks OnCtlColor with CTLCOLOR_DLG.
  virtual bool IsDialogWindow() const { return false; }
  // WM_ERASEBKGND's default: the dialog brush OnCtlColor gives, else the face colour.
  LRESULT EraseBackground(DC* dc);

 private:
  friend struct Impl;
  HWND m_hwnd = nullptr;
#ifndef _WIN32
  GtkWidget* m_widget = nullptr;
  GtkWidget* m_client = nullptr;
#endif
  bool m_toplevel = false;
  bool m_foreignWidget = false;
  Window* m_parent = nullptr;
  Window* m_owner = nullptr;
  std::vector<Window*> m_children;
  std::vector<Window*> m_owned;
  int m_id = 0;
  DWORD m_style = 0;
  DWORD m_exStyle = 0;
  Rect m_rect;  // parent client coordinates for children, screen for toplevels
  std::deque<Rect> m_pendingGeometry;  // requested toplevel geometry not yet confirmed
  std::string m_text;
  bool m_hasRegion = false;
  Region m_region;
  Region m_keyOpaque;  // pixels not in the colour key (client coordinates)
  bool m_keyOpaqueValid = false;
  bool m_colorKeyed = false;
  COLORREF m_colorKey = 0;
#ifdef _WIN32
  ::HICON__* m_icon = nullptr;  // the system's copy of SetIcon's picture, destroyed with the window
#else
  SurfacePtr m_layerSurface;
  SurfacePtr m_lastPaint;  // what this window painted last, before keying
#endif
  bool m_trackLeave = false;
  bool m_pointerInside = false;
  std::map<UINT, unsigned> m_timers;
  std::map<std::pair<int, int>, EventSink> m_sinks;
  int m_paintCount = 0;
  bool m_paintValid = false;  // m_lastPaint shows the window as it is now
  bool m_minimized = false;
  bool m_shownBeforeOwnerHid = false;
};

// The desktop work area (primary monitor, less panels), screen coordinates.
Rect GetWorkArea();
// The screen size.
Size GetScreenSize();
// The primary monitor's whole area, panels included, screen coordinates.
Rect GetMonitorRect();
// Whether a window manager runs (it then iconifies, stacks and decorates).
bool HasWindowManager();
// The outer rectangle a toplevel of `style` needs for client rectangle `rc`:
// a dialog frame of 3 pixels on each side (WS_DLGFRAME, WS_THICKFRAME), a
// border of 1 (WS_BORDER alone), and a caption of 23 (WS_CAPTION).
Rect AdjustWindowRect(const Rect& rc, DWORD style, bool menu);
// Shape of the pointer over the window that is handling WM_SETCURSOR (or
// over `wnd`); IDC_ numbers.
void SetCursor(int idc, Window* wnd = nullptr);
// Whether a key is down now (VK_SHIFT, VK_CONTROL), as the high bit of the result.
short GetKeyState(int vk);
// The double-click interval in milliseconds.
unsigned GetDoubleClickTime();

// Runs the main loop until `done` returns true or `timeoutMs` passes;
// returns `done()`. For modal loops inside the framework and for tests.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs);
// Runs pending events without blocking.
void PumpEvents();

}  // namespace fw
