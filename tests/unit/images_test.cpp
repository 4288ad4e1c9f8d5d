// Package images: decoding PNG entries with their alpha, handing bitmaps over,
// and cutting rectangles out of the sprite sheet byte for byte.
#include <gtest/gtest.h>

#include "app/launcherconfig.h"
#include "tests/support/testsupport.h"

using testsupport::MessageBoxRecorder;
using testsupport::TempDir;

namespace {

class ImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto entries = testsupport::DemoSkinEntries();
    entries.push_back({"config/broken.png", "\x89PNG\r\n\x1a\n but not a picture", false});
    testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()), entries);
    ASSERT_TRUE(config.GetArchive().OpenFile(dir / "exe"));
  }
  TempDir dir{"images"};
  MessageBoxRecorder boxes;
  LauncherConfig config;
};

TEST_F(ImagesTest, LauncherPictureKeepsItsSizeAndTransparency) {
  std::unique_ptr<fw::Picture> picture;
  ASSERT_TRUE(config.LoadEntryPicture("config/main1.png", picture));
  ASSERT_TRUE(picture && picture->IsOk());
  EXPECT_EQ(picture->GetWidth(), 858);
  EXPECT_EQ(picture->GetHeight(), 597);
  const fw::Bitmap* bits = picture->GetBitmap();
  EXPECT_EQ(bits->Pixel(0, 0) >> 24, 0u);        // outside the shape
  EXPECT_EQ(bits->Pixel(857, 0) >> 24, 0u);
  EXPECT_EQ(bits->Pixel(500, 400) >> 24, 255u);  // inside the page frame
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ImagesTest, DetachedBitmapOutlivesTheImageObject) {
  fw::BitmapPtr bitmap;
  {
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
  EXPECT_TRUE(config.LoadEntryPicture("config/broken.png", picture));
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->IsOk());
  EXPECT_EQ(picture->GetWidth(), 0);
  EXPECT_EQ(picture->GetHeight(), 0);
  EXPECT_TRUE(boxes.calls.empty());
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
      ASSERT_EQ(cut->Pixel(x, y), src->Pixel(x, 35 + y)) << x << "," << y;
      const unsigned a = cut->Pixel(x, y) >> 24;
      sawPartialAlpha |= a > 0 && a < 255;
    }
  EXPECT_TRUE(sawPartialAlpha);  // the rounded corners carry real alpha

  fw::BitmapPtr again = CopyBitmapRect(src, 0, 35, 28, 26);
  again->SetPixel(0, 0, 0x12345678);
  EXPECT_EQ(cut->Pixel(0, 0), src->Pixel(0, 35));
}

TEST_F(ImagesTest, CutReachingOutsideTheSourceCopiesOnlyTheInside) {
  fw::Image sheet;
  ASSERT_TRUE(config.LoadEntryImage("config/style.png", sheet));
  const fw::Bitmap* src = sheet.GetBitmap();
  const int x = src->Width() - 10, y = src->Height() - 10;
  fw::BitmapPtr cut = CopyBitmapRect(src, x, y, 20, 20);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Pixel(0, 0), src->Pixel(x, y));
  EXPECT_EQ(cut->Pixel(9, 9), src->Pixel(x + 9, y + 9));
  EXPECT_EQ(cut->Pixel(10, 0), 0u);
  EXPECT_EQ(cut->Pixel(0, 10), 0u);
  EXPECT_EQ(CopyBitmapRect(src, 0, 0, 0, 5), nullptr);
}

}  // namespace
