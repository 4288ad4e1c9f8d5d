/*
 * Shows a tray icon in one of two ways and reports clicks on it to the owner window as posted
 * mouse messages, with the icon's id in wParam and the mouse message in lParam. Add tries a
 * StatusNotifierItem when a host is present and otherwise, or when that fails, makes a
 * GtkStatusIcon. After that at most one of m_sni and m_icon is set, and the other methods choose
 * their path by which one it is. Remove returns to the state with neither.
 */
#include "platform/tray.h"

#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <string>

#include "platform/gtk/pixbuf.h"
#include "platform/gtk/sni_tray.h"
#include "platform/selfpath.h"

namespace fw {

// GtkStatusIcon is the tray of GTK 3; it is deprecated only in favour of
// desktop-specific replacements.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct TrayIconEvents {
  static gboolean OnButton(GtkStatusIcon*, GdkEventButton* ev, gpointer self) {
    auto* t = static_cast<TrayIcon*>(self);
    UINT msg = 0;
    const bool press = ev->type == GDK_BUTTON_PRESS;
    // GDK delivers a double click as press, release, press, double press, release, so the owner
    // gets WM_LBUTTONDBLCLK after a second WM_LBUTTONDOWN, not in place of it.
    if (ev->type == GDK_2BUTTON_PRESS && ev->button == 1) msg = WM_LBUTTONDBLCLK;
    else if (ev->button == 1 && (press || ev->type == GDK_BUTTON_RELEASE)) msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (ev->button == 3 && (press || ev->type == GDK_BUTTON_RELEASE)) msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    if (msg) fw::PostMessage(t->m_owner, t->m_callback, t->m_id, LPARAM(msg));
    // TRUE keeps GTK from going on to its own activate and popup-menu signals.
    return TRUE;
  }
};

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() { Remove(); }

bool TrayIcon::Add(Window* owner, UINT id, UINT callbackMsg, const Bitmap& icon, std::string_view tip) {
  // Runs before the checks, so a failed Add also takes away an icon added earlier.
  Remove();
  if (!owner || !owner->IsAlive() || !gdk_display_get_default()) return false;
  m_owner = owner->GetSafeHwnd();
  m_id = id;
  m_callback = callbackMsg;
  if (StatusNotifierItem::HostPresent()) {
    // Values, not `this`: posting to a window that has gone fails quietly.
    auto onAction = [hwnd = m_owner, id, callbackMsg](TrayAction action) {
      const bool left = action == TrayAction::Activate;
      // The panel reports a finished action, not button states, so a whole click is posted:
      // Activate becomes WM_LBUTTONDOWN, then WM_LBUTTONUP.
      fw::PostMessage(hwnd, callbackMsg, id, LPARAM(left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN));
      fw::PostMessage(hwnd, callbackMsg, id, LPARAM(left ? WM_LBUTTONUP : WM_RBUTTONUP));
    };
    std::string error;
    m_sni = StatusNotifierItem::Create(icon, {BaseName(ExecutablePath()), owner->GetWindowText(), std::string(tip)},
                                       onAction, &error);
    if (m_sni) return true;
    std::fprintf(stderr, "tray: no StatusNotifierItem icon (%s); trying the system tray\n", error.c_str());
  }
  // True is returned from here even if no tray takes the icon; IsEmbedded tells whether one did.
  AddXEmbed(icon, tip);
  return true;
}

TrayIcon::Kind TrayIcon::GetKind() const {
  if (m_sni) return Kind::StatusNotifier;
  return m_icon ? Kind::XEmbed : Kind::NotAdded;
}

void TrayIcon::AddXEmbed(const Bitmap& icon, std::string_view tip) {
  g_autoptr(GdkPixbuf) pb = PixbufFromBitmap(icon);
  m_icon = gtk_status_icon_new_from_pixbuf(pb);
  gtk_status_icon_set_tooltip_text(m_icon, std::string(tip).c_str());
  g_signal_connect(m_icon, "button-press-event", G_CALLBACK(TrayIconEvents::OnButton), this);
  g_signal_connect(m_icon, "button-release-event", G_CALLBACK(TrayIconEvents::OnButton), this);
  gtk_status_icon_set_visible(m_icon, TRUE);
}

bool TrayIcon::SetTip(std::string_view tip) {
  if (m_sni) {
    m_sni->SetTip(std::string(tip));
    return true;
  }
  if (!m_icon) return false;
  gtk_status_icon_set_tooltip_text(m_icon, std::string(tip).c_str());
  return true;
}

void TrayIcon::Remove() {
  m_sni.reset();
  if (!m_icon) return;
  gtk_status_icon_set_visible(m_icon, FALSE);
  // The handlers hold a plain `this`, and another reference could keep the icon alive past the
  // unref, so they are cut off first.
  g_signal_handlers_disconnect_by_data(m_icon, this);
  g_object_unref(m_icon);
  m_icon = nullptr;
}

bool TrayIcon::HostPresent() { return StatusNotifierItem::HostPresent() || XEmbedHostPresent(); }

bool TrayIcon::XEmbedHostPresent() {
  GdkDisplay* display = gdk_display_get_default();
  // The X calls below are valid only on an X11 display; under Wayland there is no such selection
  // to ask for.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  // A tray host owns the system tray selection of its screen.
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  // For screen 0 the name is _NET_SYSTEM_TRAY_S0. False creates the atom when no client has used
  // it yet.
  const Atom selection = XInternAtom(x, name.c_str(), False);
  return XGetSelectionOwner(x, selection) != None;
}

bool TrayIcon::IsEmbedded() const {
  if (m_sni) return m_sni->IsRegistered();
  return m_icon && gtk_status_icon_is_embedded(m_icon);
}

// Empty for a StatusNotifierItem, which the panel draws itself, and while GTK has no geometry for
// the icon.
Rect TrayIcon::GetScreenRect() const {
  GdkRectangle area{};
  if (!m_icon || !gtk_status_icon_get_geometry(m_icon, nullptr, &area, nullptr)) return {};
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

G_GNUC_END_IGNORE_DEPRECATIONS

GdkPixbuf* PixbufFromBitmap(const Bitmap& icon) {
  // A pixbuf cannot have a zero side, so an empty bitmap gives one transparent pixel. The caller
  // owns the returned reference.
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, std::max(icon.Width(), 1), std::max(icon.Height(), 1));
  gdk_pixbuf_fill(pb, 0);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  guchar* px = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < icon.Height(); ++y) {
    for (int x = 0; x < icon.Width(); ++x) {
      const std::uint8_t* s = icon.PixelAt(x, y);
      guchar* d = px + y * stride + x * 4;
      // The bitmap stores B, G, R, A and the pixbuf R, G, B, A: bytes 10, 20, 30, 255 become 30,
      // 20, 10, 255.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  return pb;
}

}  // namespace fw
