// Pure rules of the layered dialogs and the skin button, and the bit-exact
// drawing operations they rely on.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <utility>

#include "core/translucentdialog.h"
#include "platform/dc.h"
#include "platform/window.h"
#include "ui/xskinbutton.h"

using namespace fw;

namespace {

TEST(CentredOrigin, HalvesTheLeftoverSpaceTruncatingTowardZero) {
  struct Case {
    Size image, frame;
    Rect work;
    Point want;
  } cases[] = {
      {{858, 597}, {6, 29}, {0, 0, 1920, 1040}, {528, 207}},
      {{858, 597}, {0, 0}, {0, 0, 1920, 1040}, {531, 221}},
      {{800, 600}, {6, 29}, {100, 40, 1700, 1000}, {497, 205}},
      // Larger than the work area: negative offsets, halved toward zero.
      {{2001, 1200}, {6, 29}, {0, 0, 1920, 1040}, {-43, -94}},
      {{2001, 1200}, {6, 29}, {10, 10, 1930, 1050}, {-33, -84}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredOrigin(c.image, c.frame, c.work), c.want) << c.image.cx << "x" << c.image.cy;
  }
}

TEST(AdjustWindowRect, AddsTheFrameOfTheStyle) {
  struct Case {
    DWORD style;
    Size extra;
  } cases[] = {
      {WS_CAPTION | WS_SYSMENU, {6, 29}},
      {WS_POPUP, {0, 0}},
      {WS_POPUP | WS_BORDER, {2, 2}},
      {WS_POPUP | WS_THICKFRAME, {6, 6}},
  };
  for (const Case& c : cases) {
    const Rect r = AdjustWindowRect({0, 0, 858, 597}, c.style, false);
    EXPECT_EQ((Size{r.Width() - 858, r.Height() - 597}), c.extra) << std::hex << c.style;
  }
}

TEST(ChooseSkinImage, PriorityAndFallBacks) {
  const SkinImagesPresent all{true, true, true, true, true};
  const SkinImagesPresent normalPressed{true, true, false, true, false};  // disabled = normal after ApplySkin
  const SkinImagesPresent none{};
  struct Case {
    SkinState state;
    SkinImagesPresent present;
    SkinImage want;
  } cases[] = {
      {{true, true, true, true}, all, SkinImage::Disabled},
      {{false, true, true, true}, all, SkinImage::Pressed},
      {{false, false, true, true}, all, SkinImage::Hover},
      {{false, false, false, true}, all, SkinImage::Focus},
      {{false, false, false, false}, all, SkinImage::Normal},
      {{false, false, true, false}, normalPressed, SkinImage::Normal},  // no hover image
      {{false, false, false, true}, normalPressed, SkinImage::Normal},  // no focus image
      {{false, true, false, false}, {true, false, true, true, true}, SkinImage::None},  // pressed, no image
      {{false, false, true, false}, {false, true, true, false, false}, SkinImage::None},  // no normal image
      {{true, false, false, false}, none, SkinImage::None},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ChooseSkinImage(cases[i].state, cases[i].present), cases[i].want) << "case " << i;
  }
}

TEST(DrawingContext, CopiesAreBitExactAndOpaque) {
  Bitmap bmp(3, 2);
  bmp.SetPixel(0, 0, 0x80123456u);  // alpha 128: colour bytes copied as they are
  bmp.SetPixel(1, 0, 0x00ABCDEFu);  // alpha 0 too
  bmp.SetPixel(2, 0, 0xFF010203u);
  bmp.SetPixel(0, 1, 0xFF040506u);
  bmp.SetPixel(1, 1, 0xFF070809u);
  bmp.SetPixel(2, 1, 0xFF0A0B0Cu);
  DC dc(8, 5);
  dc.CopyBitmap(bmp, 1, 1);
  EXPECT_EQ(dc.GetPixel(1, 1), 0xFF123456u);
  EXPECT_EQ(dc.GetPixel(2, 1), 0xFFABCDEFu);
  EXPECT_EQ(dc.GetPixel(3, 2), 0xFF0A0B0Cu);
  EXPECT_EQ(dc.GetPixel(0, 0), 0u);  // untouched
  dc.CopyBitmap(bmp, 6, 4);          // clipped at the edges
  EXPECT_EQ(dc.GetPixel(7, 4), 0xFFABCDEFu);

  // Tiles restart from the rectangle's corner, cut at its far edges.
  DC tiles(8, 5);
  tiles.TileBitmap(bmp, {1, 0, 6, 3});
  EXPECT_EQ(tiles.GetPixel(1, 0), 0xFF123456u);
  EXPECT_EQ(tiles.GetPixel(4, 0), 0xFF123456u);
  EXPECT_EQ(tiles.GetPixel(5, 2), 0xFFABCDEFu);
  EXPECT_EQ(tiles.GetPixel(6, 0), 0u);
  EXPECT_EQ(tiles.GetPixel(1, 3), 0u);

  // Shrinking picks pixels, it does not blend them.
  DC shrunk(1, 1);
  shrunk.StretchBitmap(bmp, {0, 0, 1, 1});
  EXPECT_EQ(shrunk.GetPixel(0, 0), 0xFF123456u);
}

// Coordinates come from configuration text: any int. Sums of them are held
// at int's ends, and a window takes only what X and memory can carry.
TEST(Geometry, ArithmeticOnExtremeCoordinatesIsDefinedAndWindowsAreBounded) {
  constexpr int kMax = 2147483647, kMin = -2147483647 - 1;
  const Rect wide{kMin, 0, kMax, 1};
  EXPECT_EQ(wide.Width(), kMax);
  EXPECT_EQ(Rect::FromSize(kMax, kMin, 100000, -5), (Rect{kMax, kMin, kMax, kMin}));
  Rect moved{0, 0, 10, 10};
  moved.Offset(kMax, kMin);
  EXPECT_EQ(moved, (Rect{kMax, kMin, kMax, kMin + 10}));
  const struct {
    Rect in, out;
  } rows[] = {
      {{10, 20, 110, 220}, {10, 20, 110, 220}},
      // The right edge was held at kMax: 5 wide.
      {Rect::FromSize(kMax - 5, kMin, 100000, 100000), {kMaxWindowCoord, -kMaxWindowCoord, kMaxWindowCoord + 5,
                                                        -kMaxWindowCoord + kMaxWindowSide}},
      {{kMin, kMin, kMax, kMax}, {-kMaxWindowCoord, -kMaxWindowCoord, -kMaxWindowCoord + kMaxWindowSide,
                                  -kMaxWindowCoord + kMaxWindowSide}},
      {{5, 5, 1, 1}, {5, 5, 5, 5}},
  };
  for (const auto& row : rows) EXPECT_EQ(ClampWindowRect(row.in), row.out);
}

TEST(DrawingContext, SurfacesAreBoundedAndFarRectanglesDrawOnlyWhatIsVisible) {
  DC big(40000, 3);  // beyond cairo's 32767 pixels per side
  EXPECT_EQ(big.Width(), kMaxWindowSide);
  EXPECT_EQ(big.Height(), 3);
  Bitmap bmp(2, 1);
  bmp.SetPixel(0, 0, 0xFF112233u);
  bmp.SetPixel(1, 0, 0xFF445566u);
  DC dc(4, 2);
  // A rectangle reaching across int's whole range: each visible pixel is
  // sampled where it lies in it, and nothing else is visited.
  dc.StretchBitmap(bmp, {-2147483647 - 1, 0, 2147483647, 2});
  EXPECT_EQ(dc.GetPixel(0, 0), 0xFF445566u);  // right half of the rectangle
  EXPECT_EQ(dc.GetPixel(3, 1), 0xFF445566u);
  dc.TileBitmap(bmp, {-2147483647, 0, 2147483647, 1});
  EXPECT_EQ(dc.GetPixel(0, 0), 0xFF445566u);  // -2147483647 is odd: column 1 of the tile
  EXPECT_EQ(dc.GetPixel(1, 0), 0xFF112233u);
  Bitmap black(1, 1);
  black.SetPixel(0, 0, 0xFF000000u);
  dc.MaskedBitmap(bmp, black, {-2147483647 - 1, 1, 2147483647, 2}, true);
  EXPECT_EQ(dc.GetPixel(2, 1), 0xFF445566u);
}

TEST(DrawingContext, AlphaRegionOfASpeckledPictureIsExact) {
  // Every other pixel opaque: as many runs as half the pixels.
  Bitmap speckled(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = (y & 1); x < 300; x += 2) speckled.SetPixel(x, y, 0xFF000000u);
  cairo_surface_t* s = SurfaceFromBitmap(speckled);
  ASSERT_NE(s, nullptr);
  const Region r = RegionFromAlpha(s);
  cairo_surface_destroy(s);
  EXPECT_EQ(r.RectCount(), 300 * 200 / 2);
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {299, 199}, {150, 100}}) EXPECT_TRUE(r.PtInRegion({x, y}));
  for (const auto& [x, y] : {std::pair{1, 0}, {0, 1}, {298, 199}, {300, 0}}) EXPECT_FALSE(r.PtInRegion({x, y}));
}

TEST(DrawingContext, PictureSurfacesArePremultipliedAndAlphaRegionsExact) {
  Bitmap bmp(3, 1);
  bmp.SetPixel(0, 0, 0x80FF0000u);
  bmp.SetPixel(1, 0, 0x00FFFFFFu);
  bmp.SetPixel(2, 0, 0xFF00FF00u);
  cairo_surface_t* s = SurfaceFromBitmap(bmp);
  const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s));
  EXPECT_EQ(px[0], 0x80800000u);
  EXPECT_EQ(px[1], 0x00000000u);
  EXPECT_EQ(px[2], 0xFF00FF00u);
  const Region r = RegionFromAlpha(s);
  EXPECT_TRUE(r.PtInRegion({0, 0}));
  EXPECT_FALSE(r.PtInRegion({1, 0}));
  EXPECT_TRUE(r.PtInRegion({2, 0}));
  cairo_surface_destroy(s);
}

}  // namespace
