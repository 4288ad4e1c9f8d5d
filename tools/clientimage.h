#pragma once
// What kind of client an executable is, and where a Windows client carries
// its Authenticode signature: the packaging tool appends packages to both
// kinds and must not leave a signature behind that no longer fits.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pack {

enum class ClientKind { kUnknown, kLinux, kWindows };

// kLinux: an ELF executable or shared object (a position-independent
// executable); kWindows: a PE image ("MZ", then "PE\0\0" where the DOS
// header points) of either word size.
ClientKind KindOf(std::string_view image);

// The attribute certificate table an Authenticode signature lives in, as the
// PE image's security data directory names it (a file offset and a size),
// and the offset of that directory entry. nullopt for an unsigned image or
// one that is no PE image.
struct CertificateTable {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entryAt = 0;
};
std::optional<CertificateTable> CertificateTableOf(std::string_view image);

}  // namespace pack
