#pragma once
// A static picture control: a child window that shows one bitmap at its
// natural size from its top-left corner, with its alpha, over its parent.
#include "platform/bitmap.h"
#include "platform/window.h"

namespace fw {

constexpr DWORD SS_BITMAP = 0x0000000E;

class Static : public Window {
 public:
  bool Create(std::string_view textUtf8, DWORD style, const Rect& rect, Window* parent, int id) {
    return CreateEx(0, textUtf8, style | WS_CHILD, rect, parent, id);
  }
  // Takes the bitmap; the previous one is returned to the caller.
  BitmapPtr SetBitmap(BitmapPtr bitmap);
  const Bitmap* GetBitmap() const { return m_bitmap.get(); }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  BitmapPtr m_bitmap;
};

}  // namespace fw
