/*
 * Limits picture sizes, reads the size a PNG declares, and stores and hands on pixels. The Bitmap
 * constructor applies the same limit as the free check, so an oversized request ends as an empty
 * bitmap and not a huge allocation. Image and Picture each own their pixels through a BitmapPtr,
 * and null there means no picture.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <iterator>

namespace fw {

bool PictureSizeAllowed(long long width, long long height) {
  // The sides are tested first, so the product cannot overflow. 8192 x 1024 is exactly the pixel
  // limit and passes; 8192 x 1025 does not.
  return width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

std::optional<Size> PngSize(const void* data, size_t size) {
  // The signature, then IHDR (always the first chunk): length, type, width, height.
  static const unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  const auto* p = static_cast<const unsigned char*>(data);
  // 24 bytes cover the 16 compared here and the two four-byte sides read below.
  if (!p || size < 24 || !std::equal(std::begin(kStart), std::end(kStart), p)) return std::nullopt;
  auto be32 = [p](size_t at) {
    return (std::uint32_t(p[at]) << 24) | (std::uint32_t(p[at + 1]) << 16) | (std::uint32_t(p[at + 2]) << 8) |
           p[at + 3];
  };
  // A PNG side is below 2^31; larger values are held at INT_MAX, which no limit allows.
  return Size{SaturateInt(be32(16)), SaturateInt(be32(20))};
}

namespace {
// Judges a side together with the other one, so a refused size turns both into 0.
int Side(int v, int other) { return PictureSizeAllowed(std::max(v, 0), std::max(other, 0)) ? std::max(v, 0) : 0; }
}  // namespace

Bitmap::Bitmap(int width, int height)
    : m_width(Side(width, height)),
      m_height(Side(height, width)),
      m_bits(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4, 0) {}

std::uint32_t Bitmap::Pixel(int x, int y) const {
  const std::uint8_t* p = PixelAt(x, y);
  return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

void Bitmap::SetPixel(int x, int y, std::uint32_t argb) {
  std::uint8_t* p = PixelAt(x, y);
  p[0] = static_cast<std::uint8_t>(argb);
  p[1] = static_cast<std::uint8_t>(argb >> 8);
  p[2] = static_cast<std::uint8_t>(argb >> 16);
  p[3] = static_cast<std::uint8_t>(argb >> 24);
}

bool Image::Load(const void* data, size_t size) {
  m_bitmap = DecodeImage(data, size);
  return static_cast<bool>(m_bitmap);
}

// Returns an object even when decoding fails; callers must ask IsOk, not test the pointer.
std::unique_ptr<Picture> Picture::FromMemory(const void* data, size_t size) {
  auto picture = std::make_unique<Picture>();
  picture->m_bitmap = DecodeImage(data, size);
  return picture;
}

std::unique_ptr<Picture> Picture::FromBitmap(BitmapPtr bitmap) {
  auto picture = std::make_unique<Picture>();
  picture->m_bitmap = std::move(bitmap);
  return picture;
}

}  // namespace fw
