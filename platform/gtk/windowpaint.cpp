// Painting of fw windows: the draw pass that turns into WM_ERASEBKGND and
// WM_PAINT, colour keys, layered surfaces and window shapes.
#include <cairo.h>

#include "platform/gtk/pixbuf.h"
#include "platform/gtk/windowinternal.h"

namespace fw {

// Paints each window into an off-screen DC through WM_ERASEBKGND and WM_PAINT, keeps a copy in
// m_lastPaint and puts the result on GTK's cairo context. Invalidate clears m_paintValid; while it
// stays set, OnDraw can show the copy without sending messages. A layered surface replaces that
// painting altogether. With a colour key, OnDraw records which pixels are opaque, and UpdateShape
// joins those areas over the window tree into the toplevel's shape. The setters store their state
// first, then update the shape and queue a redraw.
void SurfaceRelease::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }

// Returns FALSE on each path so that GTK goes on to draw the child widgets over this window.
gboolean Window::Impl::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (!w->m_hwnd) return FALSE;
  // GTK may run the draw for the layout's outer GdkWindow as well; only the bin window's pass
  // paints.
  if (GTK_IS_LAYOUT(widget) && !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget)))) {
    return FALSE;
  }
  cairo_save(cr);
  // SOURCE replaces the pixels beneath, alpha included, so transparent parts come out transparent
  // and are not blended with what was there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  Window* top = w->GetTopLevelParent();
  // Nothing of this window changed (the draw is for a child, such as a web
  // page's next frame, or for an exposure): show what it painted last.
  if (w->m_paintValid && !w->m_layerSurface && !(top && top->m_colorKeyed) && w->m_lastPaint &&
      cairo_image_surface_get_width(w->m_lastPaint.get()) == width &&
      cairo_image_surface_get_height(w->m_lastPaint.get()) == height && !w->m_hasRegion) {
    // Colour-keyed windows do not take this path, as m_lastPaint is copied before the key pixels
    // are cleared.
    cairo_set_source_surface(cr, w->m_lastPaint.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
  }
  ++w->m_paintCount;
  // Set before the messages, so that an Invalidate from inside a paint handler is kept and leads
  // to another paint.
  w->m_paintValid = true;
  // Children start from this window's pixels, which are about to change.
  for (Window* child : w->m_children) child->m_paintValid = false;
  if (w->m_layerSurface) {
    cairo_set_source_surface(cr, w->m_layerSurface.get(), 0, 0);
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
    // A child at (10, 20) draws the parent's image at (-10, -20), so the parent's pixel (10, 20)
    // lands on the child's (0, 0). The operator then returns to OVER for the handlers' drawing.
    cairo_set_source_surface(dc.Cairo(), w->m_parent->m_lastPaint.get(), -w->m_rect.left, -w->m_rect.top);
    cairo_paint(dc.Cairo());
    cairo_set_operator(dc.Cairo(), CAIRO_OPERATOR_OVER);
  }
  HWND keep = w->m_hwnd;
  // The DC is a local passed by address: handlers may use it only during the call.
  w->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc));
  // Erasing may destroy the window, so the handle is checked before painting and again before the
  // members are touched.
  if (Window::FromHandle(keep)) w->SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(&dc));
  if (Window::FromHandle(keep)) {
    if (!w->m_lastPaint || cairo_image_surface_get_width(w->m_lastPaint.get()) != width ||
        cairo_image_surface_get_height(w->m_lastPaint.get()) != height) {
      w->m_lastPaint.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    }
    // Copied before the colour key is applied, so children that start from this image still find
    // the key colour in it and can be cut out too.
    cairo_t* copy = cairo_create(w->m_lastPaint.get());
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy, dc.Surface(), 0, 0);
    cairo_paint(copy);
    cairo_destroy(copy);
  }
  top = Window::FromHandle(keep) ? w->GetTopLevelParent() : nullptr;
  if (top && top->m_colorKeyed) {
    // COLORREF keeps red in its low byte, while a cairo pixel is 0xAARRGGBB: key 0x008000FF
    // becomes 0xFFFF0080. Only exact, fully opaque matches are cleared, so blended edge pixels
    // stay.
    const std::uint32_t key = 0xFF000000u | (std::uint32_t(GetRValue(top->m_colorKey)) << 16) |
                              (std::uint32_t(GetGValue(top->m_colorKey)) << 8) | GetBValue(top->m_colorKey);
    // Cairo needs a flush before its pixels are accessed directly and mark_dirty after they are
    // changed.
    cairo_surface_flush(dc.Surface());
    unsigned char* data = cairo_image_surface_get_data(dc.Surface());
    const int stride = cairo_image_surface_get_stride(dc.Surface());
    for (int y = 0; y < height; ++y) {
      // Stride counts bytes and may exceed width * 4, so each row is located from the byte
      // pointer.
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width; ++x) {
        if (row[x] == key) row[x] = 0;
      }
    }
    cairo_surface_mark_dirty(dc.Surface());
    Region opaque = RegionFromAlpha(dc.Surface());
    const bool changed = !w->m_keyOpaqueValid || !cairo_region_equal(opaque.Handle(), w->m_keyOpaque.Handle());
    // Stored before UpdateShape, which reads it through CollectKeyOpaque. An unchanged region
    // skips the walk over the tree and the shape requests.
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

// Adds the opaque area of w and its visible descendants to out, in the toplevel's coordinates.
// (ox, oy) is the position of w there: a child at (10, 20) with its own child at (5, 5) puts the
// latter at (15, 25).
void Window::Impl::CollectKeyOpaque(Window* w, int ox, int oy, Region& out) {
  Region mine;
  // Until a window has painted under the current key, its whole rectangle counts as opaque, as
  // does that of a foreign widget.
  if (w->m_foreignWidget || !w->m_keyOpaqueValid) {
    mine.UnionRect({0, 0, w->m_rect.Width(), w->m_rect.Height()});
  } else {
    mine = w->m_keyOpaque;
  }
  // Done before the offset, as m_region is in the window's own coordinates.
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
      r = RegionFromAlpha(top->m_layerSurface.get());
      if (top->m_hasRegion) r.Intersect(top->m_region);
    } else {
      CollectKeyOpaque(top, 0, 0, r);
    }
    // X takes shapes in 16-bit coordinates; nothing outside the window counts anyway.
    Region bounds;
    bounds.UnionRect(top->GetClientRect());
    r.Intersect(bounds);
    // The input shape lets clicks through where the window is transparent. With a compositor,
    // alpha takes care of the look; without one the visible shape has to be cut as well.
    gdk_window_input_shape_combine_region(gw, r.Handle(), 0, 0);
    if (!composited) gdk_window_shape_combine_region(gw, r.Handle(), 0, 0);
  } else if (top->m_hasRegion) {
    gdk_window_input_shape_combine_region(gw, top->m_region.Handle(), 0, 0);
    gdk_window_shape_combine_region(gw, top->m_region.Handle(), 0, 0);
  } else {
    // Null removes a shape set earlier, making the window a full rectangle again.
    gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
    gdk_window_shape_combine_region(gw, nullptr, 0, 0);
  }
}

void Window::Invalidate() {
  m_paintValid = false;
  // m_client is null once the window is destroyed; then only the flag changes.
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

void Window::SetIcon(const Bitmap& icon) {
  if (!m_toplevel || !m_widget) return;
  g_autoptr(GdkPixbuf) pb = PixbufFromBitmap(icon);
  // The window takes its own reference to the icon, so the local one can be dropped on return.
  gtk_window_set_icon(GTK_WINDOW(m_widget), pb);
}

bool Window::SetWindowRgn(const Region* region, bool redraw) {
  if (!m_hwnd) return false;
  m_hasRegion = region != nullptr;
  // The region is copied, so the caller keeps its own; null removes the region.
  m_region = region ? *region : Region();
  if (!m_toplevel) {
    // Before realization there is no GdkWindow to shape; OnRealize applies the stored region
    // later.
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
  // Takes ownership of the copy and releases the previous surface. The caller's DC is not needed
  // after this call.
  m_layerSurface.reset(copy);
  // A null dst keeps the window where it is; its size still follows the source.
  const Point at = dst ? *dst : m_rect.TopLeft();
  if (at != m_rect.TopLeft() || src.Width() != m_rect.Width() || src.Height() != m_rect.Height()) {
    SetWindowPos(at.x, at.y, src.Width(), src.Height(), SWP_NOZORDER);
  }
  // UpdateShape returns early for an unrealized window, so realizing has to come first.
  if (!gtk_widget_get_realized(m_widget)) gtk_widget_realize(m_widget);
  Impl::UpdateShape(this);
  Invalidate();
  return true;
}

bool Window::SetLayeredWindowAttributes(COLORREF key, BYTE, DWORD flags) {
  if (!m_hwnd || !m_toplevel || !(m_exStyle & WS_EX_LAYERED)) return false;
  m_colorKeyed = (flags & LWA_COLORKEY) != 0;
  m_colorKey = key & 0x00FFFFFF;
  // The recorded opaque area belongs to the old key; until the next paint the full rectangle is
  // used.
  m_keyOpaqueValid = false;
  if (!gtk_widget_get_realized(m_widget)) gtk_widget_realize(m_widget);
  Impl::UpdateShape(this);
  Invalidate();
  // Children are tested against the toplevel's key in their own draws, so they must repaint too.
  for (Window* c : m_children) c->Invalidate();
  return true;
}

}  // namespace fw
