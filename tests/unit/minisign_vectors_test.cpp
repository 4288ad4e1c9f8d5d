// Fixed minisign vectors (tests/data/minisign, made once by the minisign
// tool), checked the same way by every build of the verifier: the Linux
// build and the Windows build under wine read the same files.
#include <gtest/gtest.h>

#include "tests/support/testsupport.h"
#include "update/signature.h"
#include "update/versionrules.h"

namespace {

using testsupport::ReadFile;

// Runs stored keys, signatures and payloads through the verifier. The accepting test goes step by
// step: parse the key, read the signature with it, verify the file, then take the version from the
// trusted comment. The refusing test uses the overload that takes key and signature as text, and
// changes one input per case.
std::string Vector(const std::string& name) { return testsupport::SourceDir() + "/tests/data/minisign/" + name; }

std::string PublicKey() {
  const std::string pub = ReadFile(Vector("key.pub"));
  // The key is the second line of the file. Without a newline after it, find returns npos and
  // substr simply stops at the end of the text.
  const size_t line = pub.find('\n') + 1;
  return pub.substr(line, pub.find('\n', line) - line);
}

TEST(MinisignVectors, ToolSignaturesVerifyAndNameTheirVersion) {
  for (const char* file : {"payload.bin", "empty.bin"}) {
    for (const char* kind : {".hashed.minisig", ".legacy.minisig"}) {
      SCOPED_TRACE(std::string(file) + kind);
      const std::string signatureText = ReadFile(Vector(file + std::string(kind)));
      ASSERT_FALSE(signatureText.empty());
      MinisignPublicKey key;
      MinisignSignature signature;
      ASSERT_TRUE(ParseMinisignPublicKey(PublicKey(), key));
      ASSERT_TRUE(ReadMinisignSignature(key, signatureText, signature));
      // The file's kind must be recognised from the signature itself, since the name is not passed
      // to the reader.
      EXPECT_EQ(signature.prehashed, std::string(kind) == ".hashed.minisig");
      EXPECT_TRUE(VerifyMinisignFile(key, signature, Vector(file)));
      std::pair<int, int> version;
      ASSERT_TRUE(ParseSignedVersion(signature.trustedComment, version));
      // The version is compared as two numbers, so the signed text 1.02 becomes 1 and 2.
      EXPECT_EQ(version, std::make_pair(1, 2));
    }
  }
}

TEST(MinisignVectors, AnyChangeIsRefused) {
  testsupport::TempDir dir("minisign");
  std::string payload = ReadFile(Vector("payload.bin"));
  // Flips the lowest bit of the middle byte, which leaves the length unchanged.
  payload[payload.size() / 2] ^= 1;
  testsupport::WriteFile(dir / "changed.bin", payload);
  testsupport::WriteFile(dir / "grown.bin", ReadFile(Vector("empty.bin")) + "x");
  const std::string hashed = ReadFile(Vector("payload.bin.hashed.minisig"));
  std::string otherComment = hashed;
  // The replacement is also 12 characters long, so only the digits differ. If the text were not
  // found, replace would throw.
  otherComment.replace(otherComment.find("version:1.02"), 12, "version:9.99");

  const struct {
    const char* name;
    std::string signature;
    std::string file;
  } cases[] = {
      {"one bit of the file, prehashed", hashed, dir / "changed.bin"},
      {"one bit of the file, legacy", ReadFile(Vector("payload.bin.legacy.minisig")), dir / "changed.bin"},
      {"a byte added to an empty file", ReadFile(Vector("empty.bin.hashed.minisig")), dir / "grown.bin"},
      {"another file's signature", ReadFile(Vector("empty.bin.hashed.minisig")), Vector("payload.bin")},
      {"trusted comment changed", otherComment, Vector("payload.bin")},
      {"no such file", hashed, dir / "absent.bin"},
  };
  for (const auto& c : cases) EXPECT_FALSE(VerifyMinisignFile(PublicKey(), c.signature, c.file)) << c.name;
}

}  // namespace
