#pragma once
// Bitmaps at the GdkPixbuf boundary (window and tray icons).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/bitmap.h"

namespace fw {

// A new pixbuf with the bitmap's pixels and alpha (caller owns it); a bitmap
// without area gives a 1 x 1 transparent pixbuf.
GdkPixbuf* PixbufFromBitmap(const Bitmap& bmp);

}  // namespace fw
