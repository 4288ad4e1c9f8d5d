// GBK <-> UTF-8 conversion and cutting GBK texts to a byte limit.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzzsupport.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Whatever comes in, what goes to GTK or WebKit is valid UTF-8.
  const std::string utf8 = fw::GbkToUtf8(bytes);
  if (!fuzzsupport::IsUtf8(utf8)) __builtin_trap();
  fw::Utf8ToGbk(bytes);

  // A cut is a prefix within the limit that never splits a character.
  const std::size_t limit = size ? data[0] : 0;
  const std::string cut = fw::GbkCut(bytes, limit);
  if (cut.size() > limit || bytes.substr(0, cut.size()) != cut) __builtin_trap();
  if (fw::GbkPrefixLength(bytes, limit) != cut.size()) __builtin_trap();
  return 0;
}
