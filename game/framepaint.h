#pragma once
// The game window's look without a window: the frame it paints itself and
// the title-bar controls as they paint themselves. The window and the
// packaging tool's preview draw through these, so a preview shows what
// players will see.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "package/launcherconfig.h"
#include "game/framelogic.h"
#include "platform/dc.h"

namespace game {

using EdgeSlices = std::array<fw::BitmapPtr, 9>;  // 1..8

// Cuts the eight edge slices out of the sprite sheet. A slice that names no
// picture stays empty (the frame shows a gap there); its reason goes to
// `errors`. False when any slice is empty.
bool CutEdgeSlices(const LauncherConfig& config, const fw::Bitmap& sheet, EdgeSizes& sizes, EdgeSlices& slices,
                   std::vector<std::string>* errors);

struct FrameTitle {
  std::string text;
  fw::Rect rect;
  fw::COLORREF color = 0;
  fw::Font font;
};

// The title as configured: bold, at (titlex, titley), in titleColor.
FrameTitle ConfiguredTitle(const GlobalConfig& g);

// The frame of a width x height window: the edge slices (the title bar alone
// when maximized) and the title. The background is the caller's.
void PaintFrame(fw::DC& dc, const EdgeSizes& sizes, const EdgeSlices& slices, int width, int height, bool maximized,
                const FrameTitle& title);

// Runs `paint` on a context the size of `rect` that starts from the
// parent's pixels there, then puts the result back: how the framework
// composes a child window over its parent.
void PaintChild(fw::DC& parent, const fw::Rect& rect, const std::function<void(fw::DC&)>& paint);

// The logo control: the picture with its alpha over what lies beneath.
void PaintLogo(fw::DC& dc, const fw::Bitmap& logo);

// A title-bar button in its normal state, painted as the skinned button
// paints itself.
void PaintButtonFace(fw::DC& dc, const fw::Bitmap& normal, const std::string& captionUtf8, fw::COLORREF color);

}  // namespace game
