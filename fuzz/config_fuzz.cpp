// The configuration loader on arbitrary cg.txt bytes, packed as the client
// finds them: an executable image with the package appended.
#include <cstdint>
#include <string>
#include <string_view>

#include "package/launcherconfig.h"
#include "package/startupmessage.h"
#include "fuzz/fuzzsupport.h"
#include "tools/zipwriter.h"

namespace {
// The smallest image the locator accepts: a 64-bit ELF header and nothing else.
std::string MinimalElf() {
  std::string elf(64, '\0');
  elf.replace(0, 4, "\x7f" "ELF");
  elf[4] = 2;   // 64-bit
  elf[5] = 1;   // little endian
  elf[6] = 1;   // version
  elf[52] = 64; // header size
  return elf;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  app::StartupMessageCapture quiet([](std::string_view) {});
  static const std::string zipPath = fuzzsupport::WriteScratch("config-zip", nullptr, 0);
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!pack::WriteZip(zipPath, {{"config/cg.txt", text, false}}, &error)) __builtin_trap();
  std::string packed = MinimalElf();
  {
    FILE* zip = std::fopen(zipPath.c_str(), "rb");
    if (!zip) __builtin_trap();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, zip)) > 0) packed.append(buffer, n);
    std::fclose(zip);
  }
  const std::string exe =
      fuzzsupport::WriteScratch("config-exe", reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());

  LauncherConfig config;
  if (!config.GetArchive().OpenFile(exe)) __builtin_trap();  // a valid package of ours
  if (!config.LoadIni("config/cg.txt")) return 0;
  config.Parse();
  return 0;
}
