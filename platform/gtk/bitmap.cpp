#include "platform/bitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace fw {

BitmapPtr DecodeImage(const void* data, size_t size) {
  if (!data || size == 0) return nullptr;
  if (const auto png = PngSize(data, size); png && !PictureSizeAllowed(png->cx, png->cy)) return nullptr;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
  // Other formats: their loaders announce the size before they allocate,
  // and a size of 0 x 0 makes them give up.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer) {
                     if (!PictureSizeAllowed(w, h)) gdk_pixbuf_loader_set_size(l, 0, 0);
                   }),
                   nullptr);
  bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, nullptr);
  // close must run even after a failed write, or the loader complains on finalize.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  BitmapPtr bitmap;
  if (pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    bitmap = std::make_unique<Bitmap>(w, h);
    for (int y = 0; y < h; ++y) {
      const guchar* s = src + static_cast<size_t>(y) * rowstride;
      std::uint8_t* d = bitmap->PixelAt(0, y);
      for (int x = 0; x < w; ++x, s += channels, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = alpha ? s[3] : 0xFF;
      }
    }
  }
  return bitmap;
}

}  // namespace fw
