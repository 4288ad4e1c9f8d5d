// Pixel copies between drawing contexts: what the game window uses to paint
// a child over its parent's pixels and put the result back.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dc.h"

namespace {

constexpr std::uint32_t kBlue = 0xFF0000FFu;

void Fill(fw::DC& dc, std::uint32_t argb) {
  for (int y = 0; y < dc.Height(); ++y)
    for (int x = 0; x < dc.Width(); ++x) dc.SetPixel(x, y, argb);
}

struct Expected {
  int x, y;
  std::uint32_t argb;
};

void ExpectPixels(fw::DC& dc, std::initializer_list<Expected> pixels) {
  for (const Expected& p : pixels)
    EXPECT_EQ(dc.GetPixel(p.x, p.y), p.argb) << std::hex << "at " << std::dec << p.x << "," << p.y;
}

TEST(DrawingContextCopy, ReplacesEveryByteAlphaIncludedAndKeepsTheRest) {
  fw::DC source(3, 2);
  source.SetPixel(0, 0, 0x80402010u);  // half alpha, premultiplied: copied, not blended
  source.SetPixel(1, 0, 0x00000000u);  // transparent: the target pixel becomes transparent too
  source.SetPixel(2, 0, 0xFF112233u);
  source.SetPixel(0, 1, 0x01010101u);
  fw::DC target(5, 4);
  Fill(target, kBlue);
  target.CopyPixels(source, {0, 0, 3, 2}, 1, 1);
  ExpectPixels(target, {{1, 1, 0x80402010u}, {2, 1, 0u}, {3, 1, 0xFF112233u}, {1, 2, 0x01010101u},
                        {0, 0, kBlue}, {4, 1, kBlue}, {1, 3, kBlue}, {0, 1, kBlue}});
}

TEST(DrawingContextCopy, ClipsToBothSurfacesAndToTheClip) {
  fw::DC source(2, 2);
  Fill(source, 0xFF010203u);
  fw::DC target(4, 4);
  Fill(target, kBlue);
  // Half of the rectangle lies beyond the source, and the copy reaches past
  // the target's left and bottom edges: only the overlap moves.
  target.CopyPixels(source, {1, 0, 4, 2}, 0, 3);
  ExpectPixels(target, {{0, 3, 0xFF010203u}, {1, 3, kBlue}, {0, 2, kBlue}});
  target.CopyPixels(source, {0, 0, 2, 2}, -1, -1);
  ExpectPixels(target, {{0, 0, 0xFF010203u}, {1, 0, kBlue}, {0, 1, kBlue}});

  fw::Region clip;
  clip.UnionRect({2, 2, 3, 3});
  target.SetClip(&clip);
  target.CopyPixels(source, {0, 0, 2, 2}, 2, 1);
  target.SetClip(nullptr);
  ExpectPixels(target, {{2, 2, 0xFF010203u}, {2, 1, kBlue}, {3, 2, kBlue}});
}

TEST(DrawingContextCopy, ACopyOntoItselfReadsThePixelsAsTheyWere) {
  fw::DC dc(4, 1);
  for (int x = 0; x < 4; ++x) dc.SetPixel(x, 0, 0xFF000000u | std::uint32_t(x + 1));
  dc.CopyPixels(dc, {0, 0, 3, 1}, 1, 0);  // overlapping, shifted right
  ExpectPixels(dc, {{0, 0, 0xFF000001u}, {1, 0, 0xFF000001u}, {2, 0, 0xFF000002u}, {3, 0, 0xFF000003u}});
}

}  // namespace
