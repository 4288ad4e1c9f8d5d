#pragma once
// Bitmaps and decoded pictures. Pixels are kept as a 32-bit device-independent
// bitmap: top-down rows, bytes B, G, R, A per pixel, straight (not
// premultiplied) alpha, so a copied pixel keeps every byte, alpha included.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <optional>

#include "platform/types.h"

namespace fw {

// The largest picture decoded: at most kMaxPictureSide pixels per side and
// kMaxPicturePixels in all (a 3840 x 2160 screen fits). Decoding one takes
// 32 MB for its pixels and as much again while it is converted.
constexpr int kMaxPictureSide = 8192;
constexpr long long kMaxPicturePixels = 8ll << 20;
bool PictureSizeAllowed(long long width, long long height);

// The width and height a PNG's header declares, read without decoding;
// nullopt when the bytes do not start like a PNG.
std::optional<Size> PngSize(const void* data, size_t size);

class Bitmap {
 public:
  // A zero-filled bitmap; negative sizes count as 0, and a size that
  // PictureSizeAllowed refuses gives 0 x 0.
  Bitmap(int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Stride() const { return m_width * 4; }
  std::uint8_t* Bits() { return m_bits.data(); }
  const std::uint8_t* Bits() const { return m_bits.data(); }
  std::uint8_t* PixelAt(int x, int y) { return m_bits.data() + (static_cast<size_t>(y) * m_width + x) * 4; }
  const std::uint8_t* PixelAt(int x, int y) const {
    return m_bits.data() + (static_cast<size_t>(y) * m_width + x) * 4;
  }
  // 0xAARRGGBB of pixel (x, y); the caller keeps x, y inside the bitmap.
  std::uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t argb);

 private:
  int m_width;
  int m_height;
  std::vector<std::uint8_t> m_bits;
};

using BitmapPtr = std::unique_ptr<Bitmap>;

// Decodes an image file held in memory (PNG and whatever else GdkPixbuf
// reads). Null when the bytes are no image or declare a size that
// PictureSizeAllowed refuses. Images without alpha get alpha 255.
BitmapPtr DecodeImage(const void* data, size_t size);

// The bitmap image object: holds one bitmap, answers its size, and can hand
// the bitmap over to a new owner (Detach), after which it holds nothing.
class Image {
 public:
  bool Load(const void* data, size_t size);
  bool IsNull() const { return !m_bitmap; }
  int GetWidth() const { return m_bitmap ? m_bitmap->Width() : 0; }
  int GetHeight() const { return m_bitmap ? m_bitmap->Height() : 0; }
  const Bitmap* GetBitmap() const { return m_bitmap.get(); }
  BitmapPtr Detach() { return std::move(m_bitmap); }
  void Destroy() { m_bitmap.reset(); }

 private:
  BitmapPtr m_bitmap;
};

// A decoded picture as the translucent window draws it. A picture whose bytes
// did not decode exists in a failed state and reads as 0 x 0.
class Picture {
 public:
  static std::unique_ptr<Picture> FromMemory(const void* data, size_t size);
  // A picture of an existing bitmap (null stays a failed picture).
  static std::unique_ptr<Picture> FromBitmap(BitmapPtr bitmap);
  bool IsOk() const { return static_cast<bool>(m_bitmap); }
  int GetWidth() const { return m_bitmap ? m_bitmap->Width() : 0; }
  int GetHeight() const { return m_bitmap ? m_bitmap->Height() : 0; }
  const Bitmap* GetBitmap() const { return m_bitmap.get(); }

 private:
  BitmapPtr m_bitmap;
};

}  // namespace fw
