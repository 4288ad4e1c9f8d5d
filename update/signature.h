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

// A signature whose trusted comment is proven to come from the key; the file
// it signs is checked separately, so the comment can be read before the file
// is fetched.
struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the file's BLAKE2b-512 hash
  std::array<unsigned char, 64> signature{};
  std::string trustedComment;
};

// Reads the contents of a .minisig file made by `key`: a matching key id and a
// valid global signature over the trusted comment. Anything malformed fails.
bool ReadMinisignSignature(const MinisignPublicKey& key, const std::string& signatureText, MinisignSignature& out);

// True when `signature` (read by ReadMinisignSignature with `key`) signs the
// file at `filePath`.
bool VerifyMinisignFile(const MinisignPublicKey& key, const MinisignSignature& signature,
                        const std::string& filePath);

// Both steps: true when `signatureText` (the contents of a .minisig file) is a valid
// signature of the file at `filePath` by `publicKey`: prehashed ("ED") and
// legacy ("Ed") signatures, a matching key id, and a valid signature over the
// trusted comment. Anything malformed is a failure.
bool VerifyMinisignFile(const std::string& publicKey, const std::string& signatureText,
                        const std::string& filePath);
