// Bitmap transfers into a DC's pixels (premultiplied 0xAARRGGBB rows on
// either backend): nearest-pixel, exact loops over the part of the target
// that lies on the surface.
#include <algorithm>
#include <vector>

#include "platform/dc.h"

namespace fw {

namespace {
// The rows and columns of `dst` that lie on a w x h surface: loops run over
// these only, however far the rectangle reaches.
struct Span {
  int y0, y1, x0, x1;
};
Span Visible(const Rect& dst, int w, int h) {
  return {std::max(dst.top, 0), std::min(dst.bottom, h), std::max(dst.left, 0), std::min(dst.right, w)};
}
// The bitmap's colour bytes with alpha 255, as a bit-block transfer copies them.
std::uint32_t Opaque(const Bitmap& b, int x, int y) { return b.Pixel(x, y) | 0xFF000000u; }
}  // namespace

void DC::CopyBitmap(const Bitmap& bmp, int x, int y) { StretchBitmap(bmp, Rect::FromSize(x, y, bmp.Width(), bmp.Height())); }

void DC::StretchBitmap(const Bitmap& bmp, const Rect& dst) {
  const long long w = static_cast<long long>(dst.right) - dst.left, h = static_cast<long long>(dst.bottom) - dst.top;
  if (w <= 0 || h <= 0 || bmp.Width() == 0 || bmp.Height() == 0) return;
  Flush();
  const Span v = Visible(dst, m_width, m_height);
  for (int ty = v.y0; ty < v.y1; ++ty) {
    const int sy = static_cast<int>((ty - static_cast<long long>(dst.top)) * bmp.Height() / h);
    std::uint32_t* row = RowBits(ty);
    for (int tx = v.x0; tx < v.x1; ++tx) {
      if (m_clip && !m_clip->PtInRegion({tx, ty})) continue;
      row[tx] = Opaque(bmp, static_cast<int>((tx - static_cast<long long>(dst.left)) * bmp.Width() / w), sy);
    }
  }
  MarkDirty();
}

void DC::TileBitmap(const Bitmap& bmp, const Rect& dst) {
  if (dst.IsEmpty() || bmp.Width() == 0 || bmp.Height() == 0) return;
  Flush();
  const Span v = Visible(dst, m_width, m_height);
  for (int ty = v.y0; ty < v.y1; ++ty) {
    const int sy = static_cast<int>((ty - static_cast<long long>(dst.top)) % bmp.Height());
    std::uint32_t* row = RowBits(ty);
    for (int tx = v.x0; tx < v.x1; ++tx) {
      if (m_clip && !m_clip->PtInRegion({tx, ty})) continue;
      row[tx] = Opaque(bmp, static_cast<int>((tx - static_cast<long long>(dst.left)) % bmp.Width()), sy);
    }
  }
  MarkDirty();
}

void DC::MaskedBitmap(const Bitmap& img, const Bitmap& mask, const Rect& dst, bool stretch) {
  const long long w = static_cast<long long>(dst.right) - dst.left, h = static_cast<long long>(dst.bottom) - dst.top;
  if (w <= 0 || h <= 0) return;
  auto sample = [&](const Bitmap& b, long long dx, long long dy) -> std::uint32_t {
    if (b.Width() == 0 || b.Height() == 0) return 0;
    if (stretch) {
      dx = dx * b.Width() / w;
      dy = dy * b.Height() / h;
    } else if (dx >= b.Width() || dy >= b.Height()) {
      return 0;  // beyond a natural-size bitmap: black
    }
    return b.Pixel(static_cast<int>(dx), static_cast<int>(dy)) & 0x00FFFFFFu;
  };
  Flush();
  const Span v = Visible(dst, m_width, m_height);
  for (int ty = v.y0; ty < v.y1; ++ty) {
    std::uint32_t* row = RowBits(ty);
    for (int tx = v.x0; tx < v.x1; ++tx) {
      if (m_clip && !m_clip->PtInRegion({tx, ty})) continue;
      const std::uint32_t i = sample(img, tx - static_cast<long long>(dst.left), ty - static_cast<long long>(dst.top));
      const std::uint32_t m = sample(mask, tx - static_cast<long long>(dst.left), ty - static_cast<long long>(dst.top));
      row[tx] = 0xFF000000u | ((((row[tx] ^ i) & m) ^ i) & 0x00FFFFFFu);
    }
  }
  MarkDirty();
}

void DC::CopyPixels(DC& source, const Rect& from, int x, int y) {
  // The source rectangle as it lies on the source surface, then moved to (x, y).
  const Span s = Visible(from, source.m_width, source.m_height);
  if (s.x0 >= s.x1 || s.y0 >= s.y1) return;
  const long long dx = static_cast<long long>(x) - from.left, dy = static_cast<long long>(y) - from.top;
  source.Flush();
  Flush();
  // Rows are read before any is written, so a context copied onto itself
  // reads its own pixels as they were.
  const std::size_t rowPixels = static_cast<std::size_t>(s.x1 - s.x0);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(rowPixels * static_cast<std::size_t>(s.y1 - s.y0));
  for (int sy = s.y0; sy < s.y1; ++sy) {
    const std::uint32_t* row = source.RowBits(sy) + s.x0;
    pixels.insert(pixels.end(), row, row + rowPixels);
  }
  for (int sy = s.y0; sy < s.y1; ++sy) {
    const long long ty = sy + dy;
    if (ty < 0 || ty >= m_height) continue;
    std::uint32_t* row = RowBits(static_cast<int>(ty));
    const std::uint32_t* in = pixels.data() + static_cast<std::size_t>(sy - s.y0) * rowPixels;
    for (int sx = s.x0; sx < s.x1; ++sx) {
      const long long tx = sx + dx;
      if (tx < 0 || tx >= m_width) continue;
      if (m_clip && !m_clip->PtInRegion({static_cast<int>(tx), static_cast<int>(ty)})) continue;
      row[tx] = in[sx - s.x0];
    }
  }
  MarkDirty();
}

}  // namespace fw
