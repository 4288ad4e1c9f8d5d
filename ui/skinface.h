#pragma once
// A skinned button's look, painted without any windowing code.
#include <string>

#include "platform/dc.h"

// A button picture in `r`: stretched, tiled or clipped at its natural size
// (`stretchMode` 1, 2, 0).
void BlitSkinImage(fw::DC& dc, const fw::Bitmap& img, const fw::Rect& r, short stretchMode);

// One look of a skinned button, painted without a window: the picture (as
// BlitSkinImage places it), the edge, the focus rectangle and the caption
// centred in its colour. The button draws its enabled states through it, and
// so does the packaging tool's preview.
struct SkinFace {
  const fw::Bitmap* image = nullptr;  // null: the face colour
  short stretchMode = 1;
  bool edge = false;
  bool pressed = false;
  bool focus = false;
  short focusInset = 0;
  std::string captionUtf8;
  fw::COLORREF captionColor = 0;
};
void PaintSkinFace(fw::DC& dc, const fw::Rect& r, const SkinFace& face);
