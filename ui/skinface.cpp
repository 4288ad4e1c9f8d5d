/*
 * Paints a button face in layers: picture or plain colour, edge, focus rectangle, then caption.
 * Later layers cover earlier ones, so the order matters.
 */
#include "ui/skinface.h"

#include <algorithm>

using namespace fw;

void BlitSkinImage(DC& dc, const Bitmap& img, const Rect& r, short stretchMode) {
  if (stretchMode == 2) {
    dc.TileBitmap(img, r);
    return;
  }
  if (stretchMode == 1) {
    dc.StretchBitmap(img, r);
  } else {
    // A 100x20 picture in an 80x30 rectangle shows 80x20 at the top left; the rest of `r` is not
    // painted.
    const int w = std::min(r.Width(), img.Width());
    const int h = std::min(r.Height(), img.Height());
    Region clip;
    clip.UnionRect({r.left, r.top, r.left + w, r.top + h});
    dc.SetClip(&clip);
    dc.CopyBitmap(img, r.left, r.top);
    dc.SetClip(nullptr);
  }
}

void PaintSkinFace(DC& dc, const Rect& r, const SkinFace& face) {
  dc.SelectFont(GetMenuFont());
  dc.SetBkMode(TRANSPARENT);
  if (face.image) BlitSkinImage(dc, *face.image, r, face.stretchMode);
  else dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
  // Keeps the caption 2 pixels inside the focus rectangle at either side: with an inset of 3, 5
  // pixels from the edge.
  Rect t{r.left + face.focusInset + 2, r.top, r.right - face.focusInset - 2, r.bottom};
  if (face.pressed) {
    t.Offset(1, 1);
    if (face.edge) dc.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
  } else if (face.edge) {
    dc.DrawEdge(r, EDGE_RAISED, BF_RECT);
  }
  if (face.focus && face.focusInset > 0) {
    Rect f = r;
    f.Deflate(face.focusInset);
    dc.DrawFocusRect(f);
  }
  dc.SetTextColor(face.captionColor);
  dc.DrawText(face.captionUtf8, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
