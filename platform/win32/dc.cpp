// DC over a top-down 32-bit DIB section (premultiplied BGRA, as
// UpdateLayeredWindow takes it) and Region over HRGN. Bitmap transfers are
// pixel loops on the DIB bits, so they are exact; fills and text are GDI's.
#include "platform/dc.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

namespace fw {

// Here with the drawing that asks for it: fw_draw links without the windows.
COLORREF GetSysColor(int index) { return ::GetSysColor(index); }

// The height's sign only tells GDI how to measure it, so the size is its absolute value: -12 and
// 12 both give 12. A height of 0 falls back to 12, and a failed query to Tahoma 12.
Font GetMenuFont() {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof(m);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0)) return Font{"Tahoma", 12, false};
  return Font{win32::Narrow(m.lfMenuFont.lfFaceName), std::abs(int(m.lfMenuFont.lfHeight)) ? std::abs(int(m.lfMenuFont.lfHeight)) : 12,
              m.lfMenuFont.lfWeight >= FW_BOLD};
}

// --- Region ---

Region::Region() : m_region(CreateRectRgn(0, 0, 0, 0)) {}
Region::~Region() {
  if (m_region) DeleteObject(m_region);
}
// CombineRgn writes into a region that already exists, so the copy starts by delegating to the
// default constructor.
Region::Region(const Region& other) : Region() { CombineRgn(m_region, other.m_region, nullptr, RGN_COPY); }
Region& Region::operator=(const Region& other) {
  if (this != &other) CombineRgn(m_region, other.m_region, nullptr, RGN_COPY);
  return *this;
}
// The source gets a new empty region in place of the one it gave up, so its methods still have a
// handle to work on.
Region::Region(Region&& other) noexcept : m_region(other.m_region) { other.m_region = CreateRectRgn(0, 0, 0, 0); }
// A swap: the region held here so far passes to `other`, whose destructor deletes it.
Region& Region::operator=(Region&& other) noexcept {
  std::swap(m_region, other.m_region);
  return *this;
}
void Region::Clear() { SetRectRgn(m_region, 0, 0, 0, 0); }
void Region::UnionRect(const Rect& r) {
  if (r.IsEmpty()) return;
  HRGN add = CreateRectRgn(r.left, r.top, r.right, r.bottom);
  CombineRgn(m_region, m_region, add, RGN_OR);
  DeleteObject(add);
}
void Region::UnionRects(const std::vector<Rect>& rects) {
  // One region from all rectangles at once (ExtCreateRegion sorts them).
  std::vector<RECT> rs;
  rs.reserve(rects.size());
  for (const Rect& r : rects) {
    if (!r.IsEmpty()) rs.push_back({r.left, r.top, r.right, r.bottom});
  }
  if (rs.empty()) return;
  // The layout ExtCreateRegion reads: a 32-byte header, then the rectangles packed at 16 bytes
  // each, so three take 80 bytes. The vector starts zeroed, which leaves the header fields not set
  // below at 0.
  std::vector<char> data(sizeof(RGNDATAHEADER) + rs.size() * sizeof(RECT));
  auto* rd = reinterpret_cast<RGNDATA*>(data.data());
  rd->rdh.dwSize = sizeof(RGNDATAHEADER);
  rd->rdh.iType = RDH_RECTANGLES;
  rd->rdh.nCount = DWORD(rs.size());
  std::memcpy(rd->Buffer, rs.data(), rs.size() * sizeof(RECT));
  HRGN add = ExtCreateRegion(nullptr, DWORD(data.size()), rd);
  // The slower way to the same union, one rectangle at a time.
  if (!add) {
    for (const Rect& r : rects) UnionRect(r);
    return;
  }
  CombineRgn(m_region, m_region, add, RGN_OR);
  DeleteObject(add);
}
void Region::Union(const Region& other) { CombineRgn(m_region, m_region, other.m_region, RGN_OR); }
void Region::Intersect(const Region& other) { CombineRgn(m_region, m_region, other.m_region, RGN_AND); }
void Region::Offset(int dx, int dy) { OffsetRgn(m_region, dx, dy); }
bool Region::IsEmpty() const {
  RECT r;
  return GetRgnBox(m_region, &r) == NULLREGION;
}
bool Region::PtInRegion(Point p) const { return ::PtInRegion(m_region, p.x, p.y); }
namespace {
// Asks for the size first, then for the data. The rectangles are GDI's own division of the area,
// so their number and order need not match what was added.
std::vector<RECT> RectsOf(HRGN rgn) {
  const DWORD size = GetRegionData(rgn, 0, nullptr);
  if (!size) return {};
  std::vector<char> data(size);
  auto* rd = reinterpret_cast<RGNDATA*>(data.data());
  if (!GetRegionData(rgn, size, rd)) return {};
  const auto* r = reinterpret_cast<const RECT*>(rd->Buffer);
  return std::vector<RECT>(r, r + rd->rdh.nCount);
}
}  // namespace
// Fetches the whole region again at each call, as RectAt does. An index stays meaningful only
// until the region changes.
int Region::RectCount() const { return int(RectsOf(m_region).size()); }
Rect Region::RectAt(int i) const {
  const auto rs = RectsOf(m_region);
  if (i < 0 || size_t(i) >= rs.size()) return {};
  return {rs[i].left, rs[i].top, rs[i].right, rs[i].bottom};
}
Rect Region::Bounds() const {
  RECT r{};
  if (GetRgnBox(m_region, &r) == NULLREGION) return {};
  return {r.left, r.top, r.right, r.bottom};
}

// --- DC ---

DC::DC(int width, int height)
    : m_width(std::clamp(width, 0, kMaxWindowSide)), m_height(std::clamp(height, 0, kMaxWindowSide)) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  // A DIB section cannot have a zero side, so an empty DC still gets one pixel of memory while
  // m_width or m_height stays 0 and keeps drawing out.
  bi.bmiHeader.biWidth = std::max(m_width, 1);
  bi.bmiHeader.biHeight = -std::max(m_height, 1);  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  m_hdc = CreateCompatibleDC(nullptr);
  m_dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_hdc || !m_dib || !bits) {
    // Out of GDI memory: an empty context that draws nothing.
    m_width = m_height = 0;
    // Keeps m_bits pointing at something real. With both sides 0, the bounds checks reject every
    // coordinate and Clear writes no bytes.
    static std::uint32_t none = 0;
    m_bits = &none;
  } else {
    m_bits = static_cast<std::uint32_t*>(bits);
    std::memset(m_bits, 0, size_t(std::max(m_width, 1)) * std::max(m_height, 1) * 4);
    m_oldBitmap = SelectObject(m_hdc, m_dib);
  }
  m_font = GetMenuFont();
}

DC::~DC() {
  // The bitmap must leave the context before it is deleted: GDI does not delete one that is still
  // selected.
  if (m_hdc && m_oldBitmap) SelectObject(m_hdc, m_oldBitmap);
  if (m_dib) DeleteObject(m_dib);
  if (m_hdc) DeleteDC(m_hdc);
}

// GDI may batch its calls, so whatever touches m_bits directly flushes first; otherwise pending
// drawing could land after it, or be missed by a read.
void DC::Flush() { GdiFlush(); }
void DC::MarkDirty() {}

namespace {
struct Span {
  int y0, y1, x0, x1;
};
// The part of `dst` inside a w by h surface, ends exclusive. Columns -5 to 10 on a width of 8
// become 0 to 8. Without an overlap a start is not below its end, and the caller's loops do not
// run.
Span Visible(const Rect& dst, int w, int h) {
  return {std::max(dst.top, 0), std::min(dst.bottom, h), std::max(dst.left, 0), std::min(dst.right, w)};
}
bool Inside(int x, int y, int w, int h) { return x >= 0 && y >= 0 && x < w && y < h; }
}  // namespace

// Outside the surface this reads 0, a transparent pixel. The clip limits writing only.
std::uint32_t DC::GetPixel(int x, int y) {
  Flush();
  return Inside(x, y, m_width, m_height) ? m_bits[size_t(y) * m_width + x] : 0;
}

// Stores the value as it is, so a translucent colour must come already premultiplied.
void DC::SetPixel(int x, int y, std::uint32_t argb) {
  Flush();
  if (Inside(x, y, m_width, m_height) && (!m_clip || m_clip->PtInRegion({x, y}))) m_bits[size_t(y) * m_width + x] = argb;
}

COLORREF DC::GetColor(int x, int y) {
  const std::uint32_t p = GetPixel(x, y);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void DC::FillSolidRect(const Rect& r, COLORREF c) {
  Flush();
  // COLORREF keeps red in its low byte, the pixel keeps blue there: RGB(0x33, 0x66, 0x99) becomes
  // 0xFF336699, fully opaque.
  const std::uint32_t px = 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) |
                           std::uint32_t(GetBValue(c));
  const int x0 = std::max(r.left, 0), x1 = std::min(r.right, m_width);
  const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, m_height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!m_clip || m_clip->PtInRegion({x, y})) m_bits[size_t(y) * m_width + x] = px;
    }
  }
}

void DC::FillRect(const Rect& r, HBRUSH brush) {
  if (brush && brush->IsValid()) FillSolidRect(r, brush->Color());
}

// Makes everything transparent, whatever the clip.
void DC::Clear() {
  Flush();
  std::memset(m_bits, 0, size_t(m_width) * m_height * 4);
}

// Draws only when all four sides are asked for, and any edge but EDGE_RAISED comes out sunken. The
// inside is left unfilled.
void DC::DrawEdge(const Rect& r, UINT edge, UINT flags) {
  if (r.IsEmpty() || (flags & BF_RECT) != BF_RECT) return;
  const bool raised = edge == EDGE_RAISED;
  auto ring = [&](Rect q, COLORREF tl, COLORREF br) {
    FillSolidRect({q.left, q.top, q.right, q.top + 1}, tl);
    FillSolidRect({q.left, q.top, q.left + 1, q.bottom}, tl);
    // Drawn after the light sides, so the top-right and bottom-left corners take the `br` colour.
    FillSolidRect({q.left, q.bottom - 1, q.right, q.bottom}, br);
    FillSolidRect({q.right - 1, q.top, q.right, q.bottom}, br);
  };
  Rect q = r;
  ring(q, raised ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_BTNSHADOW),
       raised ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_BTNHIGHLIGHT));
  q.Deflate(1);
  ring(q, raised ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_3DDKSHADOW),
       raised ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_3DLIGHT));
}

// Inverts colour and leaves alpha alone, so a second call with the same rectangle and clip
// restores the pixels.
void DC::DrawFocusRect(const Rect& r) {
  if (r.IsEmpty()) return;
  Flush();
  auto invert = [&](int x, int y) {
    if (!Inside(x, y, m_width, m_height) || (m_clip && !m_clip->PtInRegion({x, y}))) return;
    m_bits[size_t(y) * m_width + x] ^= 0x00FFFFFFu;
  };
  for (int x = r.left; x < r.right; x += 2) {
    invert(x, r.top);
    invert(x, r.bottom - 1);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    invert(r.left, y);
    invert(r.right - 1, y);
  }
}

// Returns the previous colour for the caller to restore; GDI receives the new one in DrawText.
COLORREF DC::SetTextColor(COLORREF c) { return std::exchange(m_textColor, c); }
int DC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }
void DC::SelectFont(const Font& font) { m_font = font; }

void DC::DrawText(std::string_view text, const Rect& r, UINT format) {
  if (r.IsEmpty() || !m_width || !m_height) return;
  LOGFONTW lf{};
  // Negative asks for the height of the characters themselves, without internal leading.
  lf.lfHeight = -m_font.pixelSize;
  lf.lfWeight = m_font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = ANTIALIASED_QUALITY;
  const std::wstring face = win32::Widen(m_font.family);
  // `lf` is zeroed and the last element is never written, so a long name is cut but stays
  // terminated.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(m_hdc, font);
  ::SetTextColor(m_hdc, RGB(GetRValue(m_textColor), GetGValue(m_textColor), GetBValue(m_textColor)));
  ::SetBkMode(m_hdc, m_bkMode == OPAQUE ? 2 : 1);
  // GDI text leaves alpha 0 in the pixels it writes: remember the area and
  // make every pixel it changed opaque.
  const int x0 = std::max(r.left, 0), x1 = std::min(r.right, m_width);
  const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, m_height);
  Flush();
  std::vector<std::uint32_t> before;
  // Rows are stored one after another, the order in which `i` walks them below.
  for (int y = y0; y < y1; ++y) before.insert(before.end(), m_bits + size_t(y) * m_width + x0, m_bits + size_t(y) * m_width + x1);
  RECT rc{r.left, r.top, r.right, r.bottom};
  std::wstring w = win32::Widen(text);
  if (m_clip) SelectClipRgn(m_hdc, m_clip->Handle());
  DrawTextW(m_hdc, w.c_str(), int(w.size()), &rc, format | DT_NOPREFIX);
  if (m_clip) SelectClipRgn(m_hdc, nullptr);
  Flush();
  size_t i = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x, ++i) {
      std::uint32_t& p = m_bits[size_t(y) * m_width + x];
      // Black text over white turns 0xFFFFFFFF into 0x00000000, which differs and becomes
      // 0xFF000000. Untouched pixels keep their alpha.
      if (p != before[i]) p |= 0xFF000000u;
    }
  }
  SelectObject(m_hdc, old);
  DeleteObject(font);
}

// Keeps the pointer, not a copy: the region must outlive its use here. An empty region counts as
// no clip at all.
void DC::SetClip(const Region* clip) { m_clip = clip && !clip->IsEmpty() ? clip : nullptr; }

// No bounds check and no flush: the caller sees to both.
std::uint32_t* DC::RowBits(int y) { return m_bits + size_t(y) * size_t(m_width); }

// The bitmap has straight alpha and the surface premultiplied, so only the source is multiplied by
// `a`.
void DC::AlphaBlendBitmap(const Bitmap& bmp, int x, int y) {
  Flush();
  const Span v = Visible(Rect::FromSize(x, y, bmp.Width(), bmp.Height()), m_width, m_height);
  for (int ty = v.y0; ty < v.y1; ++ty) {
    std::uint32_t* row = RowBits(ty);
    for (int tx = v.x0; tx < v.x1; ++tx) {
      if (m_clip && !m_clip->PtInRegion({tx, ty})) continue;
      const std::uint8_t* s = bmp.PixelAt(tx - x, ty - y);
      const unsigned a = s[3];
      const std::uint32_t d = row[tx];
      // Source over, premultiplied: out = src * a + dst * (255 - a).
      auto ch = [&](unsigned sc, int shift) {
        // Adding 127 rounds to the nearest value. Source 200 at alpha 128 over 100 gives (25600 +
        // 12700 + 127) / 255 = 150.
        return (sc * a + ((d >> shift) & 0xFF) * (255 - a) + 127) / 255;
      };
      row[tx] = (std::uint32_t(a + (((d >> 24) & 0xFF) * (255 - a) + 127) / 255) << 24) | (ch(s[2], 16) << 16) |
                (ch(s[1], 8) << 8) | ch(s[0], 0);
    }
  }
}


}  // namespace fw
