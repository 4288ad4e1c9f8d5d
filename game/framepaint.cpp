/*
 * Cuts the window frame's pictures out of a sprite sheet and paints the frame, its title and its
 * title-bar controls onto device contexts. CutEdgeSlices fills the sizes and bitmaps that
 * PaintFrame later reads as a pair, both by slice number 1 to 8. Nothing is kept here between
 * calls: the caller holds sizes, slices and title and hands them in for each paint.
 */
#include "game/framepaint.h"

#include <algorithm>
#include <functional>

#include "game/framelogic.h"
#include "ui/skinface.h"

namespace game {

using namespace fw;

bool CutEdgeSlices(const LauncherConfig& config, const Bitmap& sheet, EdgeSizes& sizes, EdgeSlices& slices,
                   std::vector<std::string>* errors) {
  const auto& pics = config.GetPics();
  bool complete = true;
  for (int n = 1; n <= 8; ++n) {
    std::string error;
    const int index = EdgePicIndex(config.GetEdgeImages(), pics, n, &error);
    if (index < 0) {
      if (errors) errors->push_back(error);
      complete = false;
      // The failed slice's entries keep what the caller passed in, and the loop goes on so that
      // errors gathers the reason for each failure.
      continue;
    }
    // Picture numbers count from 1: index 3 reads pics[2].
    const PicConfig& p = pics[std::size_t(index - 1)];
    // No slice is wider than a picture can be, so frame sums stay small.
    sizes.w[std::size_t(n)] = std::clamp(p.width, 0, kMaxPictureSide);
    sizes.h[std::size_t(n)] = std::clamp(p.height, 0, kMaxPictureSide);
    slices[std::size_t(n)] = CopyBitmapRect(&sheet, p.x, p.y, p.width, p.height);
  }
  return complete;
}

FrameTitle ConfiguredTitle(const GlobalConfig& g) {
  FrameTitle title;
  title.text = CutToWidth(g.title, 255);
  title.rect = Rect::FromSize(g.titlex, g.titley, g.titleWidth, g.titleHeight);
  title.color = static_cast<COLORREF>(g.titleColor);
  title.font = GetMenuFont();
  title.font.bold = true;
  return title;
}

void PaintFrame(DC& dc, const EdgeSizes& sizes, const EdgeSlices& slices, int W, int H, bool maximized,
                const FrameTitle& title) {
  const auto& w = sizes.w;
  const auto& h = sizes.h;
  auto slice = [&](int n, const Rect& dst) {
    const BitmapPtr& bmp = slices[std::size_t(n)];
    if (bmp && !dst.IsEmpty()) dc.StretchBitmap(*bmp, dst);
  };
  if (maximized) {
    slice(2, {0, 0, W, h[2]});
  } else {
    slice(1, {0, 0, w[1], h[1]});
    slice(3, {W - w[3], 0, W, h[3]});
    // The strips fill what the corners leave: with W 800, w[1] 10 and w[3] 20, this one runs from
    // x 10 to 780.
    slice(2, {w[1], 0, W - w[3], h[2]});
    slice(4, {0, h[1], w[4], H - h[6]});
    // Each side is measured against its own corners, so left and right may start at different
    // heights.
    slice(5, {W - w[5], h[3], W, H - h[8]});
    slice(6, {0, H - h[6], w[6], H});
    slice(8, {W - w[8], H - h[8], W, H});
    slice(7, {w[6], H - h[7], W - w[8], H});
  }
  if (!title.text.empty()) {
    // Keeps the top strip visible between the letters.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(title.color);
    dc.SelectFont(title.font);
    // Drawn from its corner and never clipped to the configured box.
    const Rect unclipped{title.rect.left, title.rect.top, std::max(W, title.rect.left) + 4096,
                         std::max(H, title.rect.top) + 4096};
    dc.DrawText(title.text, unclipped, DT_LEFT | DT_SINGLELINE);
  }
}

void PaintChild(DC& parent, const Rect& rect, const std::function<void(DC&)>& paint) {
  if (rect.IsEmpty()) return;
  DC child(rect.Width(), rect.Height());
  // The parent's pixels must be there before paint runs, or alpha blending would mix with the new
  // context's own content.
  child.CopyPixels(parent, rect, 0, 0);
  paint(child);
  parent.CopyPixels(child, {0, 0, child.Width(), child.Height()}, rect.left, rect.top);
}

void PaintLogo(DC& dc, const Bitmap& logo) { dc.AlphaBlendBitmap(logo, 0, 0); }

void PaintButtonFace(DC& dc, const Bitmap& normal, const std::string& captionUtf8, COLORREF color) {
  // As the window's game buttons are skinned: stretched pictures, no edge.
  SkinFace face;
  // Only the address is stored, so the picture must outlive the paint call below.
  face.image = &normal;
  face.captionUtf8 = captionUtf8;
  face.captionColor = color;
  PaintSkinFace(dc, {0, 0, dc.Width(), dc.Height()}, face);
}

}  // namespace game
