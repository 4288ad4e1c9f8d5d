// minisign public keys and signatures: the first line is taken as the key,
// the rest as the .minisig text over fixed files.
#include <cstdint>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "update/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string signedFile =
      fuzzsupport::WriteScratch("minisign-file", reinterpret_cast<const std::uint8_t*>("payload\n"), 8);
  static const std::string otherFile =
      fuzzsupport::WriteScratch("minisign-other", reinterpret_cast<const std::uint8_t*>("payload!"), 8);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string key = input.substr(0, eol);
  const std::string signature = eol == std::string::npos ? std::string() : input.substr(eol + 1);

  MinisignPublicKey parsed;
  ParseMinisignPublicKey(key, parsed);
  // The seeds hold genuine signatures of the first file: whatever the fuzzer
  // makes of them, one signature never vouches for two different files.
  if (VerifyMinisignFile(key, signature, signedFile) && VerifyMinisignFile(key, signature, otherFile))
    __builtin_trap();
  return 0;
}
