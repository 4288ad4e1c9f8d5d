#pragma once
// ZIP archives and PNG pictures written byte by byte, so that a test can make
// them lie: sizes, offsets and counts that disagree with the data, and
// pictures whose header promises far more pixels than the file holds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace crafted {

// zlib's raw deflate (no header) of `data`; `ZlibStream` with the header a
// PNG needs. `ZlibZeros` is a zlib stream of `count` zero bytes, made in
// chunks so that a bomb costs little memory to build.
std::string RawDeflate(const std::string& data);
std::string ZlibStream(const std::string& data);
std::string ZlibZeros(std::uint64_t count);
// Raw deflate of `count` zero bytes and their CRC-32.
std::string RawDeflateZeros(std::uint64_t count, std::uint32_t* crc);
std::uint32_t Crc32(const std::string& data);

struct ZipEntry {
  std::string name;
  std::string data;  // uncompressed content (ignored when `payload` is set)
  bool deflate = true;
  // The compressed bytes as stored, with `size`/`crc` describing what they
  // inflate to; for entries whose content is too large to hold in memory.
  std::optional<std::string> payload;
  std::optional<std::uint32_t> size;  // uncompressed size written in both headers
  std::optional<std::uint32_t> crc;
  std::optional<std::uint32_t> compressedSize;
};

struct ZipLies {
  std::optional<std::uint32_t> centralOffset;  // where the end record says the directory starts
  std::optional<std::uint16_t> entryCount;     // entries the end record claims
  std::optional<std::uint32_t> localOffsetOf0; // local header offset of the first entry
};

// A ZIP archive of `entries`, truthful unless `lies` say otherwise, ending
// in `comment` (at most 65,535 bytes).
std::string Zip(const std::vector<ZipEntry>& entries, const ZipLies& lies = {}, const std::string& comment = "");

// A PNG of width x height. colorType 6 (RGBA), 2 (RGB), 0 (grey) or 3
// (palette); depth 1, 8 or 16 as the colour type allows. Pixels are a
// pattern; `zeros` makes every scanline byte 0 instead, which deflates to
// almost nothing (a decompression bomb at large sizes).
std::string Png(std::uint32_t width, std::uint32_t height, int colorType = 6, int depth = 8, bool zeros = false);

// A 64-bit PE image (PE32+) as mingw-w64 links one: the optional header's
// own size (240, with its 16 data directories) places the section table;
// the sections' raw data ends at kPe64SectionsEnd, and an unstripped image's
// COFF symbol table (3 symbols of 18 bytes) and string table follow up to
// kPe64End. Unsigned: its security directory is empty.
constexpr std::uint32_t kPe64SectionsEnd = 0x600, kPe64End = 0x656;
std::string Pe64(bool stripped);

// `file` (a PE image, with whatever follows it) signed the way Authenticode
// signers do it: padded to 8 bytes, then a certificate table of
// `tableSize` bytes that the image's security directory names.
std::string WithCertificateTable(std::string file, std::uint32_t tableSize = 0x400);

}  // namespace crafted
