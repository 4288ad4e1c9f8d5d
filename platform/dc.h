#pragma once
// A drawing context over a 32-bit premultiplied ARGB surface: a cairo image
// surface on GTK, a top-down DIB section on Windows. Bitmap copies, stretches
// and tiles are pixel-exact (nearest pixel, no filtering); text and edges go
// through cairo/Pango or GDI.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/types.h"

#ifdef _WIN32
struct HDC__;
struct HBITMAP__;
struct HRGN__;
#else
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;
#endif

namespace fw {

// A font description: family, pixel size, weight.
struct Font {
  std::string family = "Sans";
  int pixelSize = 12;
  bool bold = false;
};
// The system's menu font (what non-client metrics would name).
Font GetMenuFont();

// A solid brush; the handle is its address, null = none.
class Brush {
 public:
  Brush() = default;
  explicit Brush(COLORREF c) { CreateSolidBrush(c); }
  bool CreateSolidBrush(COLORREF c) { m_color = c; m_valid = true; return true; }
  void DeleteObject() { m_valid = false; }
  bool IsValid() const { return m_valid; }
  COLORREF Color() const { return m_color; }

 private:
  COLORREF m_color = 0;
  bool m_valid = false;
};
using HBRUSH = const Brush*;

// A set of pixels made of rectangles (window shapes, clip areas).
class Region {
 public:
  Region();
  ~Region();
  Region(const Region& other);
  Region& operator=(const Region& other);
  Region(Region&& other) noexcept;
  Region& operator=(Region&& other) noexcept;

  void Clear();
  void UnionRect(const Rect& r);
  // Many rectangles at once, in time that grows with n log n rather than n².
  void UnionRects(const std::vector<Rect>& rects);
  void Union(const Region& other);
  void Intersect(const Region& other);
  void Offset(int dx, int dy);
  bool IsEmpty() const;
  bool PtInRegion(Point p) const;
  int RectCount() const;
  Rect RectAt(int i) const;
  Rect Bounds() const;
#ifdef _WIN32
  ::HRGN__* Handle() const { return m_region; }

 private:
  ::HRGN__* m_region;
#else
  cairo_region_t* Handle() const { return m_region; }

 private:
  cairo_region_t* m_region;
#endif
};

// DrawText format bits.
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_SINGLELINE = 0x20;
// DrawEdge kinds and borders.
constexpr UINT EDGE_RAISED = 0x5;
constexpr UINT EDGE_SUNKEN = 0xA;
constexpr UINT BF_RECT = 0xF;
// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

class DC {
 public:
  // A context with its own zero-filled (transparent black) surface, at most
  // kMaxWindowSide pixels per side.
  DC(int width, int height);
  ~DC();
  DC(const DC&) = delete;
  DC& operator=(const DC&) = delete;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
#ifdef _WIN32
  ::HDC__* GetHDC() const { return m_hdc; }
  // Premultiplied 0xAARRGGBB pixels, top-down rows of Width() pixels.
  std::uint32_t* Bits() const { return m_bits; }
#else
  cairo_t* Cairo() const { return m_cr; }
  cairo_surface_t* Surface() const { return m_surface; }
#endif

  // Raw premultiplied pixel 0xAARRGGBB (after any pending cairo drawing).
  std::uint32_t GetPixel(int x, int y);
  void SetPixel(int x, int y, std::uint32_t argb);
  // Opaque COLORREF of a pixel (what the user sees over black).
  COLORREF GetColor(int x, int y);

  void FillSolidRect(const Rect& r, COLORREF color);
  void FillRect(const Rect& r, HBRUSH brush);
  void Clear();  // every pixel transparent black
  void DrawEdge(const Rect& r, UINT edge, UINT flags);
  void DrawFocusRect(const Rect& r);

  // Texts are UTF-8.
  COLORREF SetTextColor(COLORREF c);
  int SetBkMode(int mode);
  void SelectFont(const Font& font);
  void DrawText(std::string_view textUtf8, const Rect& r, UINT format);

  // Pixel copies of a straight-alpha bitmap into this opaque context: the
  // colour bytes are copied, alpha becomes 255 (as a bit-block transfer does).
  void CopyBitmap(const Bitmap& bmp, int x, int y);                 // natural size, clipped
  void StretchBitmap(const Bitmap& bmp, const Rect& dst);            // whole bitmap into dst
  void TileBitmap(const Bitmap& bmp, const Rect& dst);               // rows from the top, columns from the left
  // dst := ((dst XOR img) AND mask) XOR img on the colour bytes, image and
  // mask placed by `stretch` (false: natural size from the top-left corner).
  // Black mask pixels show the image; white ones keep what was there.
  void MaskedBitmap(const Bitmap& img, const Bitmap& mask, const Rect& dst, bool stretch);
  // Draws with the bitmap's alpha (source over), unscaled at (x, y).
  void AlphaBlendBitmap(const Bitmap& bmp, int x, int y);
  // Puts the pixels of `source` inside `from` at (x, y) here, replacing what
  // was there, alpha included: no blending. The part of `from` outside the
  // source's surface leaves the target as it was; the clip applies.
  // `source` may be this context.
  void CopyPixels(DC& source, const Rect& from, int x, int y);

  // Restricts drawing to `clip` (in this context's coordinates); empty = none.
  void SetClip(const Region* clip);

 private:
  void Flush();
  void MarkDirty();
  // Row y of the surface's pixels, for the shared bitmap loops (after Flush).
  std::uint32_t* RowBits(int y);

  int m_width;
  int m_height;
#ifdef _WIN32
  ::HDC__* m_hdc = nullptr;
  ::HBITMAP__* m_dib = nullptr;
  void* m_oldBitmap = nullptr;
  std::uint32_t* m_bits = nullptr;
#else
  cairo_surface_t* m_surface;
  cairo_t* m_cr;
#endif
  COLORREF m_textColor = 0;
  int m_bkMode = OPAQUE;
  Font m_font;
  const Region* m_clip = nullptr;
};

#ifndef _WIN32
// A straight-alpha bitmap as a premultiplied cairo surface (caller
// destroys); null when cairo can make no surface of its size.
cairo_surface_t* SurfaceFromBitmap(const Bitmap& bmp);

// The region of pixels whose alpha is not 0.
Region RegionFromAlpha(cairo_surface_t* argb32);
#endif

}  // namespace fw
