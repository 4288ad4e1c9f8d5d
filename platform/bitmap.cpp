#include "platform/bitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace fw {

Bitmap::Bitmap(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_bits(static_cast<size_t>(m_width) * m_height * 4, 0) {}

std::uint32_t Bitmap::Pixel(int x, int y) const {
  const std::uint8_t* p = PixelAt(x, y);
  return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

void Bitmap::SetPixel(int x, int y, std::uint32_t argb) {
  std::uint8_t* p = PixelAt(x, y);
  p[0] = static_cast<std::uint8_t>(argb);
  p[1] = static_cast<std::uint8_t>(argb >> 8);
  p[2] = static_cast<std::uint8_t>(argb >> 16);
  p[3] = static_cast<std::uint8_t>(argb >> 24);
}

BitmapPtr DecodeImage(const void* data, size_t size) {
  if (!data || size == 0) return nullptr;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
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

bool Image::Load(const void* data, size_t size) {
  m_bitmap = DecodeImage(data, size);
  return static_cast<bool>(m_bitmap);
}

std::unique_ptr<Picture> Picture::FromMemory(const void* data, size_t size) {
  auto picture = std::make_unique<Picture>();
  picture->m_bitmap = DecodeImage(data, size);
  return picture;
}

std::unique_ptr<Picture> Picture::FromBitmap(BitmapPtr bitmap) {
  auto picture = std::make_unique<Picture>();
  picture->m_bitmap = std::move(bitmap);
  return picture;
}

}  // namespace fw
