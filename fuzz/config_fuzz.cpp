// The configuration loader on arbitrary cg.txt bytes, packed as the client
// finds them: an executable image with the package appended, opened from
// memory so that no file is written per input.
#include <cstdint>
#include <string>
#include <string_view>

#include "package/launcherconfig.h"
#include "package/startupmessage.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "tests/support/craftedfiles.h"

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

// Every text is cut to its field's width in the file's GBK, terminator
// included; once read it is UTF-8, which takes up to half as much again, so
// the width is checked on its GBK form (damaged bytes come back as one "?").
bool Fits(const std::string& text, std::size_t width) {
  return fw::utf8::IsValid(text) && fw::Utf8ToGbk(text).size() < width;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  app::StartupMessageCapture quiet([](std::string_view) {});
  static const std::string elf = MinimalElf();
  crafted::ZipEntry text;
  text.name = "config/cg.txt";
  text.data.assign(reinterpret_cast<const char*>(data), size);
  text.deflate = false;
  const std::string packed = elf + crafted::Zip({text});

  LauncherConfig config;
  // A valid package of ours.
  if (!config.GetArchive().OpenMemory(reinterpret_cast<const unsigned char*>(packed.data()), packed.size()))
    __builtin_trap();
  if (!config.LoadIni("config/cg.txt")) return 0;
  if (!config.Parse()) return 0;

  using namespace cfg::width;
  const GlobalConfig& g = config.GetGlobal();
  if (!Fits(config.GetGameHeader(), kGameHeader) || !Fits(g.title, kTitle) || !Fits(g.firstUrl, kFirstUrl) ||
      !Fits(g.server, kShort) || !Fits(g.version, kShort) || !Fits(g.clearFlashMsg, kLongText) ||
      !Fits(g.updateKey, kUpdateKey) || !Fits(g.errorPage.loadFailed, kErrorText) ||
      !Fits(g.errorPage.retry, kButton)) {
    __builtin_trap();
  }
  // One record per number up to each count.
  if (config.GetLinks().size() != std::size_t(config.GetInt("global", "linkCount", 0))) __builtin_trap();
  for (const ButtonConfig& link : config.GetLinks())
    if (!Fits(link.url, kUrl)) __builtin_trap();
  for (const GameButton& b : config.GetGameButtons())
    if (!Fits(b.title, kName) || !Fits(b.url, kUrl) || !Fits(b.tips, kName)) __builtin_trap();
  return 0;
}
