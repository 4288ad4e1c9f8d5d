#include "platform/win32/icon.h"

#include <cstring>

#include "platform/win32/winapi.h"

namespace fw::win32 {

HICON IconFromBitmap(const Bitmap& bmp) {
  if (bmp.Width() <= 0 || bmp.Height() <= 0) return nullptr;
  BITMAPV5HEADER bi{};
  bi.bV5Size = sizeof(bi);
  bi.bV5Width = bmp.Width();
  bi.bV5Height = -bmp.Height();  // top-down, as the bitmap's rows
  bi.bV5Planes = 1;
  bi.bV5BitCount = 32;
  bi.bV5Compression = BI_BITFIELDS;
  bi.bV5RedMask = 0x00FF0000;
  bi.bV5GreenMask = 0x0000FF00;
  bi.bV5BlueMask = 0x000000FF;
  bi.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color || !bits) {
    if (color) DeleteObject(color);
    return nullptr;
  }
  // Icons take straight alpha: the bitmap's bytes as they are.
  std::memcpy(bits, bmp.Bits(), size_t(bmp.Stride()) * size_t(bmp.Height()));
  // The AND mask is ignored where the colour bitmap has alpha, but must exist.
  HBITMAP mask = CreateBitmap(bmp.Width(), bmp.Height(), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return icon;
}

}  // namespace fw::win32
