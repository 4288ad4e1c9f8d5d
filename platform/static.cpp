#include "platform/static.h"

#include "platform/dc.h"

namespace fw {

BitmapPtr Static::SetBitmap(BitmapPtr bitmap) {
  std::swap(m_bitmap, bitmap);
  Invalidate();
  return bitmap;
}

LRESULT Static::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // No background of its own: a picture with alpha shows its parent through.
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    auto* dc = reinterpret_cast<DC*>(wParam);
    if (dc && m_bitmap) dc->AlphaBlendBitmap(*m_bitmap, 0, 0);
    return 0;
  }
  return Window::WindowProc(msg, wParam, lParam);
}

}  // namespace fw
