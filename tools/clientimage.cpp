/*
 * Tells a Linux client from a Windows one by header bytes and finds where a PE image keeps its
 * signature. KindOf and CertificateTableOf both begin with PeHeader, which follows the DOS
 * header's pointer to the PE signature. The PE fields are read through Get, so a truncated image
 * yields nullopt instead of a read past its end.
 */
#include "tools/clientimage.h"

namespace pack {

namespace {

// Reads little-endian: bytes 0B 02 give 0x20B. The bound is checked by subtraction, so a huge
// offset cannot wrap round.
std::optional<std::uint64_t> Get(std::string_view d, std::uint64_t at, int bytes) {
  if (at > d.size() || d.size() - at < static_cast<std::uint64_t>(bytes)) return std::nullopt;
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + i]);
  return v;
}

// Offset of the "PE\0\0" signature, when there is one.
std::optional<std::uint64_t> PeHeader(std::string_view image) {
  if (image.substr(0, 2) != "MZ") return std::nullopt;
  const auto e = Get(image, 0x3C, 4);
  if (!e || image.size() < *e + 4 || image.substr(*e, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  return e;
}

}  // namespace

ClientKind KindOf(std::string_view image) {
  if (PeHeader(image)) return ClientKind::kWindows;
  if (image.size() < 64 || image.substr(0, 4) != "\x7F" "ELF") return ClientKind::kUnknown;
  // Byte 5 is the ELF data encoding; 2 means the type field at 16 has its high byte first.
  const bool bigEndian = image[5] == 2;
  const unsigned lo = static_cast<unsigned char>(image[bigEndian ? 17 : 16]);
  const unsigned hi = static_cast<unsigned char>(image[bigEndian ? 16 : 17]);
  const unsigned type = lo | (hi << 8);
  return type == 2 || type == 3 ? ClientKind::kLinux : ClientKind::kUnknown;
}

std::optional<CertificateTable> CertificateTableOf(std::string_view image) {
  const auto e = PeHeader(image);
  if (!e) return std::nullopt;
  // Skips the 4-byte signature and the 20-byte file header.
  const std::uint64_t optional = *e + 24;
  const auto magic = Get(image, optional, 2);
  // The data directories follow the fixed fields, which are longer in PE32+.
  std::uint64_t directories = 0;
  if (magic == 0x10B) directories = optional + 96;
  else if (magic == 0x20B) directories = optional + 112;
  else return std::nullopt;
  constexpr std::uint64_t kSecurity = 4;
  const auto count = Get(image, directories - 4, 4);  // NumberOfRvaAndSizes
  // Entry 4 exists only when the count is at least 5.
  if (!count || *count <= kSecurity) return std::nullopt;
  const std::uint64_t entry = directories + kSecurity * 8;
  const auto offset = Get(image, entry, 4);
  const auto size = Get(image, entry + 4, 4);
  if (!offset || !size || (*offset == 0 && *size == 0)) return std::nullopt;
  return CertificateTable{*offset, *size, entry};
}

}  // namespace pack
