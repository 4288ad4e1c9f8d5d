#include "update/signature.h"

#include <sodium.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/mappedfile.h"

namespace {

constexpr size_t kSignatureSize = crypto_sign_BYTES;  // 64

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

// Decodes standard base64 that must give exactly `size` bytes.
bool DecodeExact(const std::string& text, unsigned char* out, size_t size) {
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  return length == size && end == text.data() + text.size();
}

struct SignatureFile {
  char algorithm[2];
  unsigned char keyId[8];
  unsigned char signature[kSignatureSize];
  std::string trustedComment;
  unsigned char globalSignature[kSignatureSize];
};

bool ParseSignatureFile(const std::string& text, SignatureFile& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size() && lines.size() < 4) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.size() < 4) return false;

  static const char kUntrusted[] = "untrusted comment: ";
  static const char kTrusted[] = "trusted comment: ";
  if (lines[0].compare(0, sizeof kUntrusted - 1, kUntrusted) != 0) return false;
  if (lines[2].compare(0, sizeof kTrusted - 1, kTrusted) != 0) return false;

  unsigned char packed[2 + 8 + kSignatureSize];
  if (!DecodeExact(Trim(lines[1]), packed, sizeof packed)) return false;
  std::memcpy(out.algorithm, packed, 2);
  std::memcpy(out.keyId, packed + 2, 8);
  std::memcpy(out.signature, packed + 10, kSignatureSize);
  out.trustedComment = lines[2].substr(sizeof kTrusted - 1);
  return DecodeExact(Trim(lines[3]), out.globalSignature, kSignatureSize);
}

// The file's bytes, mapped rather than copied; an empty file is empty.
bool MapFile(const std::string& path, fw::MappedFile& file, const unsigned char*& data, std::size_t& size) {
  static const unsigned char kNothing = 0;
  switch (file.Open(path)) {
    case fw::MappedFile::Status::kOk:
      data = file.Data();
      size = file.Size();
      return true;
    case fw::MappedFile::Status::kEmpty:
      data = &kNothing;
      size = 0;
      return true;
    default:
      return false;
  }
}

bool HashFile(const std::string& path, unsigned char (&digest)[crypto_generichash_BYTES_MAX]) {
  fw::MappedFile file;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  if (!MapFile(path, file, data, size)) return false;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof digest);
  crypto_generichash_update(&state, data, static_cast<unsigned long long>(size));
  crypto_generichash_final(&state, digest, sizeof digest);
  return true;
}

// Legacy signatures cover the file itself.
bool VerifyWholeFile(const std::string& path, const unsigned char* signature, const unsigned char* key) {
  fw::MappedFile file;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  if (!MapFile(path, file, data, size)) return false;
  return crypto_sign_verify_detached(signature, data, static_cast<unsigned long long>(size), key) == 0;
}

}  // namespace

bool ParseMinisignPublicKey(const std::string& text, MinisignPublicKey& out) {
  if (sodium_init() < 0) return false;
  unsigned char packed[2 + 8 + 32];
  if (!DecodeExact(Trim(text), packed, sizeof packed)) return false;
  if (packed[0] != 'E' || packed[1] != 'd') return false;
  std::memcpy(out.keyId.data(), packed + 2, 8);
  std::memcpy(out.key.data(), packed + 10, 32);
  return true;
}

bool ReadMinisignSignature(const MinisignPublicKey& key, const std::string& signatureText, MinisignSignature& out) {
  if (sodium_init() < 0) return false;
  SignatureFile sig;
  if (!ParseSignatureFile(signatureText, sig)) return false;
  if (std::memcmp(sig.keyId, key.keyId.data(), key.keyId.size()) != 0) return false;
  if (sig.algorithm[0] != 'E' || (sig.algorithm[1] != 'D' && sig.algorithm[1] != 'd')) return false;

  // The trusted comment is bound to this signature.
  std::vector<unsigned char> global(sig.signature, sig.signature + kSignatureSize);
  global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
  if (crypto_sign_verify_detached(sig.globalSignature, global.data(), global.size(), key.key.data()) != 0) {
    return false;
  }
  out.prehashed = sig.algorithm[1] == 'D';
  std::memcpy(out.signature.data(), sig.signature, kSignatureSize);
  out.trustedComment = std::move(sig.trustedComment);
  return true;
}

bool VerifyMinisignFile(const MinisignPublicKey& key, const MinisignSignature& signature,
                        const std::string& filePath) {
  if (sodium_init() < 0) return false;
  if (!signature.prehashed) return VerifyWholeFile(filePath, signature.signature.data(), key.key.data());
  unsigned char digest[crypto_generichash_BYTES_MAX];
  return HashFile(filePath, digest) &&
         crypto_sign_verify_detached(signature.signature.data(), digest, sizeof digest, key.key.data()) == 0;
}

bool VerifyMinisignFile(const std::string& publicKey, const std::string& signatureText,
                        const std::string& filePath) {
  MinisignPublicKey key;
  MinisignSignature signature;
  return ParseMinisignPublicKey(publicKey, key) && ReadMinisignSignature(key, signatureText, signature) &&
         VerifyMinisignFile(key, signature, filePath);
}
