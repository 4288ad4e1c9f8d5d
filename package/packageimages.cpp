#include <algorithm>

#include "package/launcherconfig.h"
#include "package/startupmessage.h"

bool LauncherConfig::ReadPictureEntry(const char* entryName, std::vector<unsigned char>& data) {
  const auto status = m_archive.ReadEntry(entryName, data, PackageArchive::kMaxEntryBytes);
  if (status == PackageArchive::ReadStatus::kTooLarge) {
    app::ReportStartupFailure("读取图片失败: " + PackageArchive::TooLargeText(entryName, PackageArchive::kMaxEntryBytes));
    return false;
  }
  if (status != PackageArchive::ReadStatus::kOk) {
    app::ReportStartupFailure("读取图片失败");
    return false;
  }
  // Checked from the header, before the decoder allocates anything.
  if (const auto size = fw::PngSize(data.data(), data.size()); size && !fw::PictureSizeAllowed(size->cx, size->cy)) {
    app::ReportStartupFailure("读取图片失败: " + PictureTooLargeText(entryName, size->cx, size->cy));
    return false;
  }
  return true;
}

bool LauncherConfig::LoadEntryImage(const char* entryName, fw::Image& image) {
  std::vector<unsigned char> data;
  if (!ReadPictureEntry(entryName, data)) return false;
  // The decoded bitmap owns its pixels; nothing refers back to `data`.
  return image.Load(data.data(), data.size());
}

bool LauncherConfig::LoadEntryPicture(const char* entryName, std::unique_ptr<fw::Picture>& out) {
  std::vector<unsigned char> data;
  if (!ReadPictureEntry(entryName, data)) return false;
  out = fw::Picture::FromMemory(data.data(), data.size());
  return true;
}

fw::BitmapPtr CopyBitmapRect(const fw::Bitmap* source, int x, int y, int width, int height) {
  // A cut larger than any picture allowed would be mostly zeros, and could be gigabytes.
  if (!source || width <= 0 || height <= 0 || !fw::PictureSizeAllowed(width, height)) return nullptr;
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
