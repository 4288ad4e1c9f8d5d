/*
 * Draws into an in-memory ARGB32 cairo surface and does region arithmetic on cairo regions.
 * Shapes, text and bitmaps go through the cairo context, while pixel access reads and writes the
 * surface memory directly. Direct access therefore needs Flush before it and MarkDirty after a
 * write, and must test m_clip by hand because cairo's clip does not apply to it. Pixels hold
 * premultiplied alpha, so bitmaps are converted by SurfaceFromBitmap before blending.
 * RegionFromAlpha goes the other way and turns a surface's visible pixels into a region.
 */
#include "platform/dc.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

namespace fw {

namespace {

// The stride counts bytes, so the offset is added before the cast to 32-bit pixels. Neither y nor
// the data pointer is checked; callers stay within the surface.
inline std::uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                          static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
}

inline void SetSourceColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

}  // namespace

// Fixed colours, independent of the desktop theme; an index not listed gives black.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    default: return RGB(0, 0, 0);
  }
}

Font GetMenuFont() { return Font{"Sans", 12, false}; }

// --- Region ---

Region::Region() : m_region(cairo_region_create()) {}
Region::~Region() {
  if (m_region) cairo_region_destroy(m_region);
}
Region::Region(const Region& other) : m_region(cairo_region_copy(other.m_region)) {}
// Copies the cairo region itself, so the two objects never share one. The self test is needed
// because the old region is destroyed before the other is copied.
Region& Region::operator=(const Region& other) {
  if (this != &other) {
    cairo_region_destroy(m_region);
    m_region = cairo_region_copy(other.m_region);
  }
  return *this;
}
// The source gets a fresh empty region instead of null, so it stays usable after the move.
Region::Region(Region&& other) noexcept : m_region(other.m_region) { other.m_region = cairo_region_create(); }
// Swapping hands the old region to `other`, which frees it when it is destroyed.
Region& Region::operator=(Region&& other) noexcept {
  std::swap(m_region, other.m_region);
  return *this;
}
void Region::Clear() {
  cairo_region_destroy(m_region);
  m_region = cairo_region_create();
}
void Region::UnionRect(const Rect& r) {
  if (r.IsEmpty()) return;
  cairo_rectangle_int_t c{r.left, r.top, r.Width(), r.Height()};
  cairo_region_union_rectangle(m_region, &c);
}
// Builds one region from the whole list and merges it once, which is much cheaper than a union per
// rectangle. Empty rectangles are dropped first, and a list with nothing left changes nothing.
void Region::UnionRects(const std::vector<Rect>& rects) {
  std::vector<cairo_rectangle_int_t> c;
  c.reserve(rects.size());
  for (const Rect& r : rects)
    if (!r.IsEmpty()) c.push_back({r.left, r.top, r.Width(), r.Height()});
  if (c.empty()) return;
  cairo_region_t* all = cairo_region_create_rectangles(c.data(), static_cast<int>(c.size()));
  cairo_region_union(m_region, all);
  cairo_region_destroy(all);
}
void Region::Union(const Region& other) { cairo_region_union(m_region, other.m_region); }
void Region::Intersect(const Region& other) { cairo_region_intersect(m_region, other.m_region); }
void Region::Offset(int dx, int dy) { cairo_region_translate(m_region, dx, dy); }
bool Region::IsEmpty() const { return cairo_region_is_empty(m_region); }
bool Region::PtInRegion(Point p) const { return cairo_region_contains_point(m_region, p.x, p.y); }
int Region::RectCount() const { return cairo_region_num_rectangles(m_region); }
// `i` must be from 0 to RectCount() - 1. Cairo gives a position and a size, Rect wants exclusive
// right and bottom edges: x 5 with width 10 becomes left 5, right 15.
Rect Region::RectAt(int i) const {
  cairo_rectangle_int_t c;
  cairo_region_get_rectangle(m_region, i, &c);
  return {c.x, c.y, c.x + c.width, c.y + c.height};
}
Rect Region::Bounds() const {
  cairo_rectangle_int_t c;
  cairo_region_get_extents(m_region, &c);
  return {c.x, c.y, c.x + c.width, c.y + c.height};
}

// --- DC ---

DC::DC(int width, int height)
    : m_width(std::clamp(width, 0, kMaxWindowSide)),
      m_height(std::clamp(height, 0, kMaxWindowSide)),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height)),
      m_cr(cairo_create(m_surface)) {
  // A surface cairo could not make (no memory) draws nothing: its size reads
  // as 0 x 0, so no pixel loop touches its missing data, and cairo ignores
  // drawing on it.
  if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) m_width = m_height = 0;
  m_textColor = GetSysColor(COLOR_BTNTEXT);
  m_font = GetMenuFont();
}

DC::~DC() {
  cairo_destroy(m_cr);
  cairo_surface_destroy(m_surface);
}

void DC::Flush() { cairo_surface_flush(m_surface); }
void DC::MarkDirty() { cairo_surface_mark_dirty(m_surface); }

// Returns the raw premultiplied ARGB value, or 0 outside the surface. The flush brings pending
// cairo drawing into memory before the read.
std::uint32_t DC::GetPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  Flush();
  return Row(m_surface, y)[x];
}

// Stores `argb` as it is, without blending, so the caller passes premultiplied colour. Points
// outside the surface or the clip are ignored.
void DC::SetPixel(int x, int y, std::uint32_t argb) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  if (m_clip && !m_clip->PtInRegion({x, y})) return;
  Flush();
  Row(m_surface, y)[x] = argb;
  MarkDirty();
}

// Drops the alpha and does not undo the premultiplication: a half-transparent white pixel reads as
// mid grey.
COLORREF DC::GetColor(int x, int y) {
  const std::uint32_t p = GetPixel(x, y);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Sets pixels to fully transparent, not to a colour; with a clip set, just those inside it.
void DC::Clear() {
  cairo_save(m_cr);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
}

// The SOURCE operator replaces what is there, alpha included, so the filled area ends up opaque
// even on a transparent surface.
void DC::FillSolidRect(const Rect& r, COLORREF color) {
  if (r.IsEmpty()) return;
  cairo_save(m_cr);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  SetSourceColor(m_cr, color);
  cairo_rectangle(m_cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(m_cr);
  cairo_restore(m_cr);
}

void DC::FillRect(const Rect& r, HBRUSH brush) {
  if (brush && brush->IsValid()) FillSolidRect(r, brush->Color());
}

// Draws only when all four sides are asked for; other combinations of sides draw nothing. An edge
// other than EDGE_RAISED gets the sunken colours.
void DC::DrawEdge(const Rect& r, UINT edge, UINT flags) {
  if (r.IsEmpty() || (flags & BF_RECT) != BF_RECT) return;
  // Two rings: outer and inner, each with a light top-left and a dark bottom-right.
  const bool raised = edge == EDGE_RAISED;
  const COLORREF outerTL = raised ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_BTNSHADOW);
  const COLORREF outerBR = raised ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF innerTL = raised ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_3DDKSHADOW);
  const COLORREF innerBR = raised ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_3DLIGHT);
  auto ring = [&](Rect q, COLORREF tl, COLORREF br) {
    FillSolidRect({q.left, q.top, q.right, q.top + 1}, tl);
    FillSolidRect({q.left, q.top, q.left + 1, q.bottom}, tl);
    // The dark sides come after the light ones, so the top-right and bottom-left corner pixels
    // take the bottom-right colour.
    FillSolidRect({q.left, q.bottom - 1, q.right, q.bottom}, br);
    FillSolidRect({q.right - 1, q.top, q.right, q.bottom}, br);
  };
  ring(r, outerTL, outerBR);
  Rect in = r;
  in.Deflate(1);
  if (!in.IsEmpty()) ring(in, innerTL, innerBR);
}

void DC::DrawFocusRect(const Rect& r) {
  if (r.IsEmpty()) return;
  // Dotted outline: every other pixel inverted.
  Flush();
  auto invert = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    if (m_clip && !m_clip->PtInRegion({x, y})) return;
    std::uint32_t& p = Row(m_surface, y)[x];
    // Flips the colour bits and keeps alpha, so drawing the same rectangle again restores opaque
    // pixels.
    p = (p & 0xFF000000u) | (~p & 0x00FFFFFFu);
    // A fully transparent pixel would stay invisible, so it is made opaque: 0x00000000 becomes
    // 0xFFFFFFFF.
    if ((p >> 24) == 0) p |= 0xFF000000u;
  };
  for (int x = r.left; x < r.right; x += 2) {
    invert(x, r.top);
    invert(x, r.bottom - 1);
  }
  // Starts two below the top and stops before the bottom row, because the loop above has already
  // handled the corners and a second inversion would undo them.
  for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
    invert(r.left, y);
    invert(r.right - 1, y);
  }
  MarkDirty();
}

COLORREF DC::SetTextColor(COLORREF c) {
  COLORREF old = m_textColor;
  m_textColor = c;
  return old;
}

int DC::SetBkMode(int mode) {
  int old = m_bkMode;
  m_bkMode = mode;
  return old;
}

void DC::SelectFont(const Font& font) { m_font = font; }

// Lays the text out with pango, measures it, then places it in `r` by the format flags and clips
// it there. Only the glyphs are painted; m_bkMode is not consulted.
void DC::DrawText(std::string_view text, const Rect& r, UINT format) {
  if (text.empty()) return;
  g_autoptr(PangoLayout) layout = pango_cairo_create_layout(m_cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, m_font.family.c_str());
  // An absolute size is in device units, so the font keeps its pixel height whatever the screen's
  // DPI setting.
  pango_font_description_set_absolute_size(desc, m_font.pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(desc, m_font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text.data(), int(text.size()));
  if (format & DT_SINGLELINE) pango_layout_set_single_paragraph_mode(layout, TRUE);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  int x = r.left;
  // With left 10, width 100 and text 40 wide, x is 10 + (100 - 40) / 2 = 40. Text wider than `r`
  // starts left of it and loses both ends to the clip.
  if (format & DT_CENTER) x = r.left + (r.Width() - tw) / 2;
  else if (format & DT_RIGHT) x = r.right - tw;
  int y = r.top;
  // Vertical placement applies to single-line text alone; other text starts at the top.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = r.top + (r.Height() - th) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = r.bottom - th;
  // cairo_clip narrows the clip already set, and the restore brings that one back.
  cairo_save(m_cr);
  cairo_rectangle(m_cr, r.left, r.top, r.Width(), r.Height());
  cairo_clip(m_cr);
  SetSourceColor(m_cr, m_textColor);
  cairo_move_to(m_cr, x, y);
  pango_cairo_show_layout(m_cr, layout);
  cairo_restore(m_cr);
}

// Gives direct access to a row, with no bounds or clip test. The caller calls Flush before
// touching the pixels and MarkDirty after changing them.
std::uint32_t* DC::RowBits(int y) { return Row(m_surface, y); }

void DC::AlphaBlendBitmap(const Bitmap& bmp, int x, int y) {
  cairo_surface_t* s = SurfaceFromBitmap(bmp);
  if (!s) return;
  cairo_save(m_cr);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(m_cr, s, x, y);
  // The filter belongs to the pattern that cairo_set_source_surface has just made, so it must be
  // set after that call.
  cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
  cairo_surface_destroy(s);
}

// Keeps the pointer, not a copy: the region must outlive its use here, as SetPixel and
// DrawFocusRect consult it later. Null or an empty region removes the clip.
void DC::SetClip(const Region* clip) {
  m_clip = (clip && !clip->IsEmpty()) ? clip : nullptr;
  // cairo_clip can only shrink the current clip, so the old one is dropped first.
  cairo_reset_clip(m_cr);
  if (m_clip) {
    cairo_region_t* region = m_clip->Handle();
    const int n = cairo_region_num_rectangles(region);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t box;
      cairo_region_get_rectangle(region, i, &box);
      cairo_rectangle(m_cr, box.x, box.y, box.width, box.height);
    }
    cairo_clip(m_cr);
  }
}

// Returns a new surface that the caller must destroy, or null if cairo cannot make one.
cairo_surface_t* SurfaceFromBitmap(const Bitmap& bmp) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bmp.Width(), bmp.Height());
  // Beyond cairo's 32767 pixels per side, or without memory, there is no pixel data to fill.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  for (int y = 0; y < bmp.Height(); ++y) {
    std::uint32_t* row = Row(s, y);
    for (int x = 0; x < bmp.Width(); ++x) {
      const std::uint8_t* p = bmp.PixelAt(x, y);
      const unsigned a = p[3];
      // Premultiplies with rounding: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (std::uint32_t(a) << 24) | (pm(p[2]) << 16) | (pm(p[1]) << 8) | pm(p[0]);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// Expects a 32-bit ARGB image surface. A pixel belongs to the region when its alpha is not zero,
// however faint it is.
Region RegionFromAlpha(cairo_surface_t* s) {
  Region region;
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  // All runs first, then one region of them: adding runs one by one costs
  // time in the square of their number, and a speckled picture has many.
  std::vector<Rect> runs;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = Row(s, y);
    int x = 0;
    // Alphas 0, 255, 255, 0, 9 give the runs 1 to 3 and 4 to 5, the end being exclusive.
    while (x < w) {
      while (x < w && (row[x] >> 24) == 0) ++x;
      const int start = x;
      while (x < w && (row[x] >> 24) != 0) ++x;
      if (x > start) runs.push_back({start, y, x, y + 1});
    }
  }
  region.UnionRects(runs);
  return region;
}

}  // namespace fw
