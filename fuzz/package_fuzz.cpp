// The package locator on arbitrary executable bytes: the image end from ELF
// or PE headers, then the ZIP behind it, its listing and every entry. The
// bytes are opened in memory, by what OpenFile runs once the file is mapped.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "package/packagearchive.h"
#include "package/startupmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  app::StartupMessageCapture quiet([](std::string_view) {});
  const std::optional<std::uint64_t> end = PackageArchive::ImageEnd(data, size);

  PackageArchive archive;
  if (!archive.OpenMemory(data, size)) return 0;
  // A package is read only from behind an image that ends inside the file.
  if (!end || *end >= size) __builtin_trap();
  std::vector<unsigned char> bytes;
  for (const auto& [name, declared] : archive.ListEntries()) {
    if (archive.ReadEntry(name, bytes) && bytes.size() != declared) __builtin_trap();
  }
  return 0;
}
