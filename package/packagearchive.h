#pragma once
// The configuration package: a ZIP archive appended unchanged to the client's
// executable. The executable is mapped read-only for the whole run and entries
// are inflated straight out of the mapping on each request.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mappedfile.h"

class PackageArchive {
 public:
  struct EntryInfo {
    long index = -1;            // position in the archive's central directory
    std::uint64_t size = 0;     // uncompressed size in bytes
  };

  PackageArchive() = default;
  ~PackageArchive();
  PackageArchive(const PackageArchive&) = delete;
  PackageArchive& operator=(const PackageArchive&) = delete;

  // Finds and opens the package of the running executable. Failures are
  // reported to the user (caption "启动失败") where the user can act on them.
  bool OpenSelf();
  // The same for an executable named by path (the packaging tool, tests).
  bool OpenFile(const std::string& path);
  // The same without reporting anything: for a file that is not the running
  // program (a downloaded update), read on any thread.
  bool OpenFileQuietly(const std::string& path);
  // The same for an executable image already in memory, which must outlive
  // the archive: the fuzz targets open thousands of inputs a second without
  // a file each. Reports as OpenFile does.
  bool OpenMemory(const unsigned char* data, std::size_t size);
  bool IsOpen() const { return m_zip != nullptr; }

  // The largest entry inflated, in bytes: room for the largest picture
  // decoded (platform/bitmap.h) even when it does not compress at all. Any
  // entry above it is refused before or while inflating, however small the
  // size it declares.
  static constexpr std::uint64_t kMaxEntryBytes = 40u << 20;

  enum class ReadStatus { kOk, kMissing, kTooLarge, kDamaged };

  // Exact, case-sensitive lookup of a full entry name such as "config/cg.txt".
  bool FindEntry(std::string_view name, EntryInfo* info = nullptr);
  // The whole uncompressed entry in a new buffer owned by the caller. False
  // when there is no such entry, it is larger than kMaxEntryBytes, or its
  // data is damaged; shows nothing.
  bool ReadEntry(std::string_view name, std::vector<unsigned char>& out);
  // The same with the reason of a failure, for entries of at most `limit`
  // bytes. The entry is inflated piece by piece and never beyond `limit`
  // bytes, nor beyond the size it declares (more is damage).
  ReadStatus ReadEntry(std::string_view name, std::vector<unsigned char>& out, std::uint64_t limit);
  // The reason shown for an entry over `limit`, naming both (UTF-8).
  static std::string TooLargeText(std::string_view name, std::uint64_t limit);
  // Names and uncompressed sizes of all entries, in archive order.
  std::vector<std::pair<std::string, std::uint64_t>> ListEntries();

  // Offset of the first byte after the executable image, from the image's
  // own headers: ELF images end at the furthest of their headers, segments,
  // sections and section header table; 64-bit PE images (PE32+) at the
  // furthest of their headers, the raw data of every section and the COFF
  // symbol and string tables that an unstripped image carries after them;
  // anything else is read as a 32-bit PE image (end of the raw data of the
  // last section). nullopt when the headers cannot be read inside the file.
  static std::optional<std::uint64_t> ImageEnd(const unsigned char* data, std::size_t size);

 private:
  bool OpenPath(const std::string& path, bool report);
  // Finds the package behind the image in m_view and opens it.
  bool OpenView(bool report);

  fw::MappedFile m_file;
  bool m_opened = false;
  const unsigned char* m_view = nullptr;  // the image read: the mapping or the caller's bytes
  std::size_t m_size = 0;
  void* m_zip = nullptr;           // unzFile
  void* m_stream = nullptr;        // memory range the reader reads from
};
