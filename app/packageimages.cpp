/*
 * Loads pictures from the package archive and copies rectangles out of decoded bitmaps.
 */
#include <algorithm>

#include "app/launcherconfig.h"
#include "app/startupmessage.h"

bool LauncherConfig::LoadEntryImage(const char* entryName, fw::Image& image) {
  std::vector<unsigned char> data;
  if (!m_archive.ReadEntry(entryName, data)) {
    app::ReportStartupFailure("读取图片失败");
    return false;
  }
  // The decoded bitmap owns its pixels; nothing refers back to `data`.
  return image.Load(data.data(), data.size());
}

// When the entry cannot be read, the failure is reported here and `out` keeps its earlier value.
bool LauncherConfig::LoadEntryPicture(const char* entryName, std::unique_ptr<fw::Picture>& out) {
  std::vector<unsigned char> data;
  if (!m_archive.ReadEntry(entryName, data)) {
    app::ReportStartupFailure("读取图片失败");
    return false;
  }
  out = fw::Picture::FromMemory(data.data(), data.size());
  return true;
}

// The result has the full requested size even where the rectangle leaves the source. With x = -2
// and width 5 on a source 10 wide, x0 is 0 and x1 is 3: 12 bytes a row, written from column 2. The
// sums use long long so that x + width cannot overflow.
fw::BitmapPtr CopyBitmapRect(const fw::Bitmap* source, int x, int y, int width, int height) {
  if (!source || width <= 0 || height <= 0) return nullptr;
  auto copy = std::make_unique<fw::Bitmap>(width, height);
  // Only the part of the rectangle that lies inside the source is copied.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, source->Width()));
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, source->Height()));
  if (x0 >= x1 || y0 >= y1) return copy;
  const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * 4;
  for (int sy = y0; sy < y1; ++sy) {
    std::copy_n(source->PixelAt(x0, sy), rowBytes, copy->PixelAt(x0 - x, sy - y));
  }
  return copy;
}
