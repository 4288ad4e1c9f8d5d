// Package images: decoding PNG entries with their alpha, handing bitmaps over,
// and cutting rectangles out of the sprite sheet byte for byte.
#include <gtest/gtest.h>

#include "package/launcherconfig.h"
#include "tests/support/craftedfiles.h"
#include "tests/support/testsupport.h"

using testsupport::MessageBoxRecorder;
using testsupport::TempDir;

namespace {

// The fixture appends packed entries to a copy of the launcher binary, opens the result as an
// archive, and lets each test load entries from it by name. An entry arrives either as an Image,
// which can hand its bitmap over, or as a Picture, which lends its bitmap out. Bitmaps then serve
// as the source for CopyBitmapRect, whose cuts are compared with the sheet pixel by pixel. The
// message box recorder is shared by all loads within a test, so its call count tells a reported
// failure from a quiet one.
class ImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto entries = testsupport::DemoSkinEntries();
    // The eight signature bytes of a PNG followed by plain text: it starts like a picture but has
    // no header chunk to decode.
    entries.push_back({"config/broken.png", "\x89PNG\r\n\x1a\n but not a picture", false});
    testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()), entries);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an archive that
    // did not open.
    ASSERT_TRUE(config.GetArchive().OpenFile(dir / "exe"));
  }
  TempDir dir{"images"};
  MessageBoxRecorder boxes;
  LauncherConfig config;
};

TEST_F(ImagesTest, LauncherPictureKeepsItsSizeAndTransparency) {
  std::unique_ptr<fw::Picture> picture;
  ASSERT_TRUE(config.LoadEntryPicture("config/main1.png", picture));
  // A true return does not prove that decoding worked: broken.png below also returns true, with a
  // picture that is not ok.
  ASSERT_TRUE(picture && picture->IsOk());
  EXPECT_EQ(picture->GetWidth(), 858);
  EXPECT_EQ(picture->GetHeight(), 597);
  const fw::Bitmap* bits = picture->GetBitmap();
  // A pixel is one 32-bit ARGB value, so the shift by 24 leaves the alpha: 0 is fully transparent,
  // 255 opaque.
  EXPECT_EQ(bits->Pixel(0, 0) >> 24, 0u);        // outside the shape
  EXPECT_EQ(bits->Pixel(857, 0) >> 24, 0u);
  EXPECT_EQ(bits->Pixel(500, 400) >> 24, 255u);  // inside the page frame
  EXPECT_TRUE(boxes.calls.empty());
}

// Pixels as the files hold them (straight alpha, read with a PNG decoder of
// its own): whichever system decoder the build uses must agree to the byte,
// half-transparent edges included.
TEST_F(ImagesTest, DecodedPixelsAreTheFilesOwn) {
  std::unique_ptr<fw::Picture> launcher;
  ASSERT_TRUE(config.LoadEntryPicture("config/main1.png", launcher));
  ASSERT_TRUE(launcher && launcher->IsOk());
  fw::Image sheet;
  ASSERT_TRUE(config.LoadEntryImage("config/style.png", sheet));
  // Straight alpha keeps the colour unscaled. In 0x2BFDE68A the alpha is 0x2B (43 of 255) and red
  // is still 0xFD; premultiplied, red would be about 253 * 43 / 255 = 43.
  const struct {
    const fw::Bitmap* bitmap;
    int x, y;
    std::uint32_t argb;
  } cases[] = {
      {launcher->GetBitmap(), 0, 0, 0x00000000u},   {launcher->GetBitmap(), 857, 596, 0x00000000u},
      {launcher->GetBitmap(), 429, 298, 0xFF0B1526u}, {launcher->GetBitmap(), 141, 18, 0x2BFDE68Au},
      {launcher->GetBitmap(), 189, 18, 0xF5FDE68Au},  {launcher->GetBitmap(), 225, 27, 0x30FDE68Au},
      {launcher->GetBitmap(), 261, 120, 0xFFEA9F3Fu}, {sheet.GetBitmap(), 0, 0, 0xFFE0B84Cu},
      {sheet.GetBitmap(), 114, 57, 0xFF6F7A71u},      {sheet.GetBitmap(), 3, 36, 0xE7D09341u},
      {sheet.GetBitmap(), 81, 36, 0x5B8A8968u},       {sheet.GetBitmap(), 216, 102, 0xFF3B82F6u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.bitmap->Pixel(c.x, c.y), c.argb) << std::hex << c.argb << std::dec << " at " << c.x << "," << c.y;
  }
}

TEST_F(ImagesTest, DetachedBitmapOutlivesTheImageObject) {
  fw::BitmapPtr bitmap;
  {
    // The inner scope destroys the Image before the bitmap is read, so the pixels must be kept
    // alive by the detached pointer alone.
    fw::Image image;
    ASSERT_TRUE(config.LoadEntryImage("config/3_n.png", image));
    EXPECT_EQ(image.GetWidth(), 26);
    EXPECT_EQ(image.GetHeight(), 24);
    bitmap = image.Detach();
    EXPECT_TRUE(image.IsNull());
  }
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->Width(), 26);
  EXPECT_EQ(bitmap->Height(), 24);
  EXPECT_EQ(bitmap->Pixel(13, 12) >> 24, 255u);
}

TEST_F(ImagesTest, MissingEntryShowsOneMessagePerCall) {
  fw::Image image;
  std::unique_ptr<fw::Picture> picture;
  EXPECT_FALSE(config.LoadEntryImage("config/9_n.png", image));
  // The same entry is asked for twice on purpose: a repeated failure is reported again, giving
  // three boxes for three calls.
  EXPECT_FALSE(config.LoadEntryImage("config/9_n.png", image));
  EXPECT_FALSE(config.LoadEntryPicture("config/main2.png", picture));
  EXPECT_EQ(picture, nullptr);
  ASSERT_EQ(boxes.calls.size(), 3u);
  for (const auto& call : boxes.calls) {
    EXPECT_EQ(call.text, "读取图片失败");
    EXPECT_EQ(call.caption, "启动失败");
  }
}

TEST_F(ImagesTest, UndecodableEntryFailsQuietly) {
  fw::Image image;
  EXPECT_FALSE(config.LoadEntryImage("config/broken.png", image));
  std::unique_ptr<fw::Picture> picture;
  // The two loaders differ here. LoadEntryImage returns false, while LoadEntryPicture returns true
  // with a non-null picture of size 0 by 0, so a caller must ask IsOk before using it.
  EXPECT_TRUE(config.LoadEntryPicture("config/broken.png", picture));
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->IsOk());
  EXPECT_EQ(picture->GetWidth(), 0);
  EXPECT_EQ(picture->GetHeight(), 0);
  EXPECT_TRUE(boxes.calls.empty());
}

// The picture limit is checked from the PNG header, before decoding: a
// small file that declares a huge picture costs nothing.
TEST_F(ImagesTest, PicturesOverThePixelLimitAreRefusedFromTheirHeader) {
  const std::string bomb = crafted::Png(30000, 30000, 0, 1, true);  // 2.7 GB as RGB, 110 KB as a file
  ASSERT_LT(bomb.size(), 200u * 1024);
  EXPECT_EQ(fw::PngSize(bomb.data(), bomb.size()), (fw::Size{30000, 30000}));
  EXPECT_EQ(fw::DecodeImage(bomb.data(), bomb.size()), nullptr);

  // Both limits are tried at their edges: 8192 * 1024 and 4096 * 2048 are exactly 8388608 pixels
  // and pass, 4097 * 2048 is 2048 pixels too many, and 8193 * 1 fails on its side alone.
  // 0x80000000 would turn negative in a signed 32-bit integer and must still be refused.
  const struct {
    std::uint32_t width, height;
    bool allowed;
  } sizes[] = {{8192, 1024, true}, {4096, 2048, true}, {8193, 1, false}, {4097, 2048, false}, {1, 40000, false},
               {0x80000000u, 1, false}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const std::string png = crafted::Png(s.width, s.height, 0, 1, true);
    const auto size = fw::PngSize(png.data(), png.size());
    // Reading the size and judging it are separate steps: PngSize reports a size even for a
    // picture that is over the limit.
    ASSERT_TRUE(size);
    EXPECT_EQ(fw::PictureSizeAllowed(size->cx, size->cy), s.allowed);
  }
  EXPECT_EQ(fw::PngSize("GIF89a", 6), std::nullopt);

  TempDir packDir{"images-limit"};
  auto entries = testsupport::DemoSkinEntries();
  entries.push_back({"config/bomb.png", bomb, false});
  testsupport::WritePacked(packDir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()), entries);
  LauncherConfig packed;
  ASSERT_TRUE(packed.GetArchive().OpenFile(packDir / "exe"));
  fw::Image image;
  std::unique_ptr<fw::Picture> picture;
  EXPECT_FALSE(packed.LoadEntryImage("config/bomb.png", image));
  EXPECT_FALSE(packed.LoadEntryPicture("config/bomb.png", picture));
  EXPECT_EQ(picture, nullptr);
  // The count also covers the direct DecodeImage call above, which refuses the same bytes without
  // a box.
  ASSERT_EQ(boxes.calls.size(), 2u);
  for (const auto& call : boxes.calls) {
    EXPECT_EQ(call.text, "读取图片失败: config/bomb.png 为 30000×30000 像素, 超过上限 (每边 8192 像素, 共 8388608 像素)");
    EXPECT_EQ(call.caption, "启动失败");
  }
}

TEST_F(ImagesTest, NoBitmapOrCutIsLargerThanAPictureMayBe) {
  // A refused size gives a bitmap object of size 0 by 0, so callers detect it by its dimensions.
  EXPECT_EQ(fw::Bitmap(100000, 100000).Width(), 0);
  EXPECT_EQ(fw::Bitmap(4097, 2048).Height(), 0);
  EXPECT_EQ(fw::Bitmap(4096, 2048).Width(), 4096);
  fw::Image sheet;
  ASSERT_TRUE(config.LoadEntryImage("config/style.png", sheet));
  EXPECT_EQ(CopyBitmapRect(sheet.GetBitmap(), 0, 0, 2147483647, 2147483647), nullptr);
  // The lowest int is written as a subtraction because the literal 2147483648 does not fit an int.
  // The width of 8193 is over the side limit, so the result is null.
  EXPECT_EQ(CopyBitmapRect(sheet.GetBitmap(), -2147483647 - 1, 0, 8193, 1), nullptr);
  // Here x + 8 does not fit in an int, yet the 8 by 8 size itself is allowed, so the result is a
  // blank bitmap and not null.
  const fw::BitmapPtr far = CopyBitmapRect(sheet.GetBitmap(), 2147483647, 2147483647, 8, 8);
  ASSERT_TRUE(far);  // all outside the sheet: zeros
  EXPECT_EQ(far->Pixel(7, 7), 0u);
}

TEST_F(ImagesTest, CutCopiesEveryByteOfEachPixel) {
  fw::Image sheet;
  ASSERT_TRUE(config.LoadEntryImage("config/style.png", sheet));
  ASSERT_EQ(sheet.GetWidth(), 228);
  ASSERT_EQ(sheet.GetHeight(), 115);
  const fw::Bitmap* src = sheet.GetBitmap();

  fw::BitmapPtr cut = CopyBitmapRect(src, 0, 35, 28, 26);
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->Width(), 28);
  ASSERT_EQ(cut->Height(), 26);
  bool sawPartialAlpha = false;
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 28; ++x) {
      // Row y of the cut is row 35 + y of the sheet; whole 32-bit values are compared, so alpha
      // counts as much as colour.
      ASSERT_EQ(cut->Pixel(x, y), src->Pixel(x, 35 + y)) << x << "," << y;
      const unsigned a = cut->Pixel(x, y) >> 24;
      sawPartialAlpha |= a > 0 && a < 255;
    }
  // Guards the test itself: if the area held only alpha 0 and 255, the comparison would not show
  // that values in between survive.
  EXPECT_TRUE(sawPartialAlpha);  // the rounded corners carry real alpha

  fw::BitmapPtr again = CopyBitmapRect(src, 0, 35, 28, 26);
  // Writing to a second cut of the same area must leave the first cut and the sheet equal, which
  // fails if it shares pixels with just one of them.
  again->SetPixel(0, 0, 0x12345678);
  EXPECT_EQ(cut->Pixel(0, 0), src->Pixel(0, 35));
}

TEST_F(ImagesTest, CutReachingOutsideTheSourceCopiesOnlyTheInside) {
  fw::Image sheet;
  ASSERT_TRUE(config.LoadEntryImage("config/style.png", sheet));
  const fw::Bitmap* src = sheet.GetBitmap();
  // On the 228 by 115 sheet this is (218, 105), so only 10 by 10 pixels of the 20 by 20 cut lie
  // inside. Cut pixel (9, 9) is the sheet's last one, (227, 114); column 10 and row 10 are the
  // first outside and stay zero.
  const int x = src->Width() - 10, y = src->Height() - 10;
  fw::BitmapPtr cut = CopyBitmapRect(src, x, y, 20, 20);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Pixel(0, 0), src->Pixel(x, y));
  EXPECT_EQ(cut->Pixel(9, 9), src->Pixel(x + 9, y + 9));
  EXPECT_EQ(cut->Pixel(10, 0), 0u);
  EXPECT_EQ(cut->Pixel(0, 10), 0u);
  // An empty rectangle gives null, unlike one that merely lies outside the sheet.
  EXPECT_EQ(CopyBitmapRect(src, 0, 0, 0, 5), nullptr);
}

}  // namespace
