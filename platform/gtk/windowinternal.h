#pragma once
// Shared by the window sources (windowevents, windowpaint, window, desktop,
// mainloop): the framework's globals and the GTK side of fw::Window.
#include <gtk/gtk.h>

#include "platform/window.h"

namespace fw {
namespace detail {

// Object data key linking a widget to its fw::Window.
inline constexpr const char* kWindowKey = "fw-window";

extern Window* g_capture;
extern Window* g_focus;
extern Window* g_cursorWindow;  // the window handling WM_SETCURSOR

// The fw::Window of `w` or of its nearest ancestor that has one.
Window* FromWidget(GtkWidget* w);
// Installs the frame-clock flush on pointer motion once per process.
void InstallMotionFilter();

}  // namespace detail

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

}  // namespace fw
