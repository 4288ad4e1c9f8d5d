#pragma once
// Icons for the system (window icons, the tray) made from framework bitmaps.
#include "platform/bitmap.h"

struct HICON__;

namespace fw::win32 {

// A 32-bit icon with the bitmap's alpha, or null when the system cannot
// make one (an empty bitmap among others). The caller destroys it (DestroyIcon).
::HICON__* IconFromBitmap(const Bitmap& bmp);

}  // namespace fw::win32
