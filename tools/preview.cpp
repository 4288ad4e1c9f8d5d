/*
 * Decodes pictures from an opened skin and composes them on off-screen drawing contexts. For the
 * game window, the sheet config/style.png is cut into edge slices, whose sizes then place the
 * frame, the browser area and the buttons. The launcher starts from its background picture and
 * gets its links painted on top. Each painter returns a context that the caller owns, which
 * WritePng can store; without its main picture a painter returns null and sets the error.
 */
#include "tools/preview.h"

#include <cairo.h>

#include "game/framepaint.h"
#include "ui/skinface.h"

namespace pack {

namespace {

// Null stands for both a missing entry and data that is no picture; callers do not tell the two
// apart.
fw::BitmapPtr Decode(SkinPackage& skin, const std::string& entry) {
  std::vector<unsigned char> data;
  if (!skin.Archive().ReadEntry(entry, data)) return nullptr;
  return fw::DecodeImage(data.data(), data.size());
}

// Diagonal lines over the area a page will cover.
void Hatch(fw::DC& dc, const fw::Rect& r) {
  if (r.IsEmpty()) return;
  dc.FillSolidRect(r, fw::RGB(250, 250, 250));
  cairo_t* cr = dc.Cairo();
  // Save and restore keep the clip, colour and line width from leaking into whatever is painted on
  // dc next.
  cairo_save(cr);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
  cairo_set_line_width(cr, 1);
  // Each line rises at 45 degrees from the bottom edge to the top, so it spans as much width as
  // the area is high. Starting at -Height covers the upper left corner, and the clip cuts what
  // sticks out. An area 100 wide and 32 high gets d = -32, -16, 0 and so on up to 96, nine lines.
  for (int d = -r.Height(); d < r.Width(); d += 16) {
    cairo_move_to(cr, r.left + d, r.bottom);
    cairo_line_to(cr, r.left + d + r.Height(), r.top);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

// Without a readable sheet nothing is cut, and the rectangle follows from the default edge sizes;
// no error is reported.
fw::Rect GameBrowserRect(SkinPackage& skin, int width, int height, bool maximized) {
  game::EdgeSizes sizes;
  game::EdgeSlices slices;
  fw::BitmapPtr sheet = Decode(skin, "config/style.png");
  if (sheet) game::CutEdgeSlices(skin.Config(), *sheet, sizes, slices, nullptr);
  return game::BrowserRect(sizes, width, height, maximized);
}

std::unique_ptr<fw::DC> PaintGamePreview(SkinPackage& skin, int W, int H, bool maximized, std::string* error) {
  LauncherConfig& config = skin.Config();
  fw::BitmapPtr sheet = Decode(skin, "config/style.png");
  if (!sheet) {
    *error = "config/style.png is missing or no picture";
    return nullptr;
  }
  game::EdgeSizes sizes;
  game::EdgeSlices slices;
  // Must come before all painting: it fills sizes and slices, which the frame, the browser area
  // and the button positions depend on.
  game::CutEdgeSlices(config, *sheet, sizes, slices, nullptr);
  const GlobalConfig& g = config.GetGlobal();
  const game::FrameTitle title = game::ConfiguredTitle(g);

  auto dc = std::make_unique<fw::DC>(W, H);
  // The window's own background, then what it paints on it.
  dc->FillSolidRect({0, 0, W, H}, fw::GetSysColor(fw::COLOR_BTNFACE));
  game::PaintFrame(*dc, sizes, slices, W, H, maximized, title);
  Hatch(*dc, game::BrowserRect(sizes, W, H, maximized));

  // Children in the order the window creates them: buttons, then the logo.
  const auto& pics = config.GetPics();
  for (const GameButton& b : config.GetGameButtons()) {
    // Picture numbers count from 1, so image 1 is pics[0]. Testing for values below 1 first keeps
    // a negative number from turning into a huge unsigned one.
    if (b.image < 1 || std::size_t(b.image) > pics.size()) continue;
    if (b.type == (maximized ? 6 : 10)) continue;  // maximize or restore, whichever does not apply
    const PicConfig& p = pics[std::size_t(b.image - 1)];
    // The configured rectangle is cut from the sheet; a button whose cut yields no bitmap is left
    // out, and the rest are still painted.
    fw::BitmapPtr normal = CopyBitmapRect(sheet.get(), p.x, p.y, p.width, p.height);
    if (!normal) continue;
    // Only the left edge depends on the window's width and state; b.y is used as configured.
    const int left = game::ButtonLeft(sizes, W, b.x, maximized);
    game::PaintChild(*dc, {left, b.y, left + p.width, b.y + p.height}, [&](fw::DC& child) {
      game::PaintButtonFace(child, *normal, b.title, static_cast<fw::COLORREF>(b.color));
    });
  }
  // The logo is optional, unlike the sheet. Painted last, it covers a button it overlaps.
  if (fw::BitmapPtr logo = Decode(skin, "config/logo.png")) {
    game::PaintChild(*dc, {g.logx, g.logy, g.logx + logo->Width(), g.logy + logo->Height()},
                     [&](fw::DC& child) { game::PaintLogo(child, *logo); });
  }
  return dc;
}

std::unique_ptr<fw::DC> PaintLauncherPreview(SkinPackage& skin, std::string* error) {
  fw::BitmapPtr main = Decode(skin, "config/main1.png");
  if (!main) {
    *error = "config/main1.png is missing or no picture";
    return nullptr;
  }
  auto dc = std::make_unique<fw::DC>(main->Width(), main->Height());
  dc->AlphaBlendBitmap(*main, 0, 0);
  const auto& links = skin.Config().GetLinks();
  for (std::size_t i = 0; i < links.size(); ++i) {
    const ButtonConfig& l = links[i];
    if (l.type >= 1 && l.type <= 3) {
      // The picture's number is the link's place in the whole list, not among the buttons: if
      // links[0] is a page area and links[1] a button, that button uses config/2_n.png. A missing
      // picture leaves the spot showing the background.
      fw::BitmapPtr normal = Decode(skin, "config/" + std::to_string(i + 1) + "_n.png");
      if (normal) {
        // As the launcher skins its link buttons: natural size, no caption.
        SkinFace face;
        // The face only borrows the bitmap, so normal has to live until PaintSkinFace returns.
        face.image = normal.get();
        face.stretchMode = 0;
        PaintSkinFace(*dc, {l.x, l.y, l.x + normal->Width(), l.y + normal->Height()}, face);
      }
    } else if (l.type == 4) {
      const fw::Rect r{l.x, l.y, l.x + l.width, l.y + l.height};
      dc->FillSolidRect(r, static_cast<fw::COLORREF>(skin.Config().GetGlobal().loginCenterColor));
      dc->SetBkMode(fw::TRANSPARENT);
      dc->SetTextColor(fw::RGB(255, 255, 255));
      dc->SelectFont(fw::GetMenuFont());
      dc->DrawText(l.url, r, fw::DT_CENTER | fw::DT_VCENTER | fw::DT_SINGLELINE);
    }
  }
  return dc;
}

bool WritePng(fw::DC& dc, const std::string& path, std::string* error) {
  // Cairo may still hold back drawing; flushing completes it before the surface is read.
  cairo_surface_flush(dc.Surface());
  const cairo_status_t status = cairo_surface_write_to_png(dc.Surface(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace pack
