#pragma once
// Checks minisign signatures (Ed25519) of downloaded files.
#include <array>
#include <cstdint>
#include <string>

struct MinisignPublicKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> key{};
};

// Reads the base64 line of a minisign public key ("RW..."); surrounding
// blanks and line ends are ignored.
bool ParseMinisignPublicKey(const std::string& text, MinisignPublicKey& out);

// True when `signatureText` (the contents of a .minisig file) is a valid
// signature of the file at `filePath` by `publicKey`: prehashed ("ED") and
// legacy ("Ed") signatures, a matching key id, and a valid signature over the
// trusted comment. Anything malformed is a failure.
bool VerifyMinisignFile(const std::string& publicKey, const std::string& signatureText,
                        const std::string& filePath);
