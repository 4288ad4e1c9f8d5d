// minisign signatures made by the minisign tool, checked by our verifier.
#include "update/signature.h"

#include <gtest/gtest.h>

#include "testsupport.h"
#include "update/versionrules.h"

namespace {

using namespace updatetest;

// Counts lines from 0 and returns one without its '\n'; a last line with no line end is returned
// whole. The text must have at least `index` line ends: past them find gives npos, and npos + 1 is
// 0, the first line again.
std::string Line(const std::string& text, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// The keys, the signed file and its three signatures are made once and shared by the tests, which
// must leave them unchanged; tests that need other files write them to a folder of their own.
class SignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the folder is made and destroyed with the suite, not during static
    // initialization and destruction.
    s_dir = new TempDir("update-sign");
    ASSERT_TRUE(s_key.Generate(s_dir->path(), "release"));
    ASSERT_TRUE(s_otherKey.Generate(s_dir->path(), "other"));
    ASSERT_TRUE(WriteFile(*s_dir / "app", std::string("#!/bin/sh\necho new\n") + std::string(5000, '\x5c')));
    // The second argument chooses the kind: false gives a prehashed signature, true a legacy one.
    // ToolSignaturesVerify checks this by the first characters of each.
    ASSERT_TRUE(s_key.Sign(*s_dir / "app", false, *s_dir / "hashed.minisig"));
    ASSERT_TRUE(s_key.Sign(*s_dir / "app", true, *s_dir / "legacy.minisig"));
    ASSERT_TRUE(s_otherKey.Sign(*s_dir / "app", false, *s_dir / "other.minisig"));
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  static std::string App() { return *s_dir / "app"; }
  static std::string Sig(const char* name) { return ReadFile(*s_dir / name); }

  static TempDir* s_dir;
  static MinisignKey s_key;
  static MinisignKey s_otherKey;
};
TempDir* SignatureTest::s_dir = nullptr;
MinisignKey SignatureTest::s_key;
MinisignKey SignatureTest::s_otherKey;

TEST_F(SignatureTest, ToolSignaturesVerify) {
  const std::string hashed = Sig("hashed.minisig");
  const std::string legacy = Sig("legacy.minisig");
  // The tool writes both kinds; make sure both are really exercised.
  ASSERT_EQ(Line(hashed, 1).substr(0, 2), "RU");  // "ED"
  // Two base64 characters hold twelve bits: all of 'E' (01000101) and the high half of the next
  // letter. The first six bits, 010001, give R; the next six are 010100 for 'D', which is U, and
  // 010110 for 'd', which is W.
  ASSERT_EQ(Line(legacy, 1).substr(0, 2), "RW");  // "Ed"
  EXPECT_TRUE(VerifyMinisignFile(s_key.publicKey(), hashed, App()));
  EXPECT_TRUE(VerifyMinisignFile(s_key.publicKey(), legacy, App()));
  // A key pasted with its line end, a file written with CR LF.
  std::string crlf;
  for (char c : hashed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(VerifyMinisignFile(" " + s_key.publicKey() + "\n", crlf, App()));
}

// With no content a legacy signature covers an empty message, while a prehashed one still covers a
// full-length hash, so the two kinds take different input here.
TEST_F(SignatureTest, EmptyFileVerifiesBothKinds) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "empty", ""));
  ASSERT_TRUE(s_key.Sign(dir / "empty", false, dir / "h.minisig"));
  ASSERT_TRUE(s_key.Sign(dir / "empty", true, dir / "l.minisig"));
  EXPECT_TRUE(VerifyMinisignFile(s_key.publicKey(), ReadFile(dir / "h.minisig"), dir / "empty"));
  EXPECT_TRUE(VerifyMinisignFile(s_key.publicKey(), ReadFile(dir / "l.minisig"), dir / "empty"));
}

// The cases start from keys, signatures and files that verify when properly paired, and spoil one
// thing each, so that a wrong acceptance points to the check that let it through.
TEST_F(SignatureTest, AnythingElseIsRejected) {
  TempDir dir;
  std::string changed = ReadFile(App());
  // The file made by the suite ends in a backslash, so this does change its last byte, and the
  // length stays the same.
  changed.back() = 'X';
  ASSERT_TRUE(WriteFile(dir / "changed", changed));

  const std::string hashed = Sig("hashed.minisig");
  const std::string legacy = Sig("legacy.minisig");
  std::string flippedSignature = Line(hashed, 1);
  // Swapping A and B always changes the character and keeps the line valid base64, so decoding
  // alone cannot reject it. Character 20 lies in byte 15, past the two bytes of kind and eight of
  // key id, and so in the signature itself.
  flippedSignature[20] = flippedSignature[20] == 'A' ? 'B' : 'A';
  std::string flippedGlobal = Line(hashed, 3);
  flippedGlobal[5] = flippedGlobal[5] == 'A' ? 'B' : 'A';
  // A legacy signature relabelled as prehashed, and the reverse: the kind is bound.
  std::string relabelled = Line(legacy, 1);
  // W to U turns "Ed" into "ED". The two letters differ only in their high half, so the third
  // character can stay as it is.
  relabelled[1] = 'U';

  const struct {
    const char* name;
    std::string key;
    std::string signature;
    std::string file;
  } cases[] = {
      {"changed file, prehashed", s_key.publicKey(), hashed, dir / "changed"},
      {"changed file, legacy", s_key.publicKey(), legacy, dir / "changed"},
      {"signed by another key", s_key.publicKey(), Sig("other.minisig"), App()},
      {"verified with another key", s_otherKey.publicKey(), hashed, App()},
      {"trusted comment edited", s_key.publicKey(), ReplaceLine(hashed, 2, "trusted comment: release 9.9"), App()},
      {"file signature damaged", s_key.publicKey(), ReplaceLine(hashed, 1, flippedSignature), App()},
      {"global signature damaged", s_key.publicKey(), ReplaceLine(hashed, 3, flippedGlobal), App()},
      {"kind relabelled", s_key.publicKey(), ReplaceLine(legacy, 1, relabelled), App()},
      {"global signature missing", s_key.publicKey(), ReplaceLine(hashed, 3, ""), App()},
      {"no comment line", s_key.publicKey(), hashed.substr(hashed.find('\n') + 1), App()},
      {"empty signature", s_key.publicKey(), "", App()},
      {"empty key", "", hashed, App()},
      {"key not base64", "RW not a key", hashed, App()},
      {"key cut short", s_key.publicKey().substr(0, 40), hashed, App()},
      {"missing file", s_key.publicKey(), hashed, dir / "absent"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
  // which one failed.
  for (const auto& c : cases) EXPECT_FALSE(VerifyMinisignFile(c.key, c.signature, c.file)) << c.name;
}

// What the operators' release command writes is what the client asks for: the
// trusted comment names the version of the version file, in the client's
// syntax, and it verifies with the skin's key.
TEST(ReleaseSignature, ClientpackReleaseNamesTheOfferedVersion) {
  TempDir dir("update-release");
  const std::string source = testsupport::SourceDir();
  const std::string clientpack = MC_CLIENTPACK_BINARY;
  // Pack fills the folder that release then reads and signs, so a failure in either must end the
  // test here.
  ASSERT_EQ(RunCommand({clientpack, "pack", source + "/demo/skin", "-o", dir / "client"}), 0);
  ASSERT_EQ(RunCommand({clientpack, "release", dir / "client", "--key", source + "/demo/release/demo.key", "-o",
                        dir / "site"}),
            0);
  const std::string pub = ReadFile(source + "/demo/release/demo.pub");
  // The key is on the second line of the file, after a comment line; the parser gets that line
  // without its line end.
  const size_t line = pub.find('\n') + 1;
  MinisignPublicKey key;
  ASSERT_TRUE(ParseMinisignPublicKey(pub.substr(line, pub.find('\n', line) - line), key));
  MinisignSignature signature;
  // Fills `signature` from the text for the steps below; the released file itself is only checked
  // by the next call.
  ASSERT_TRUE(ReadMinisignSignature(key, ReadFile(dir / "site/Launcher.minisig"), signature));
  EXPECT_TRUE(VerifyMinisignFile(key, signature, dir / "site/Launcher"));

  std::pair<int, int> signedVersion;
  ASSERT_TRUE(ParseSignedVersion(signature.trustedComment, signedVersion)) << signature.trustedComment;
  const std::string versionFile = ReadFile(dir / "site/version.txt");
  // Both sides are compared as parsed pairs, not as text, and only the first line of the version
  // file counts. The temporary string behind c_str() lives until the whole statement ends, so the
  // pointer holds during the call.
  EXPECT_EQ(signedVersion, ParseVersion(versionFile.substr(0, versionFile.find('\n')).c_str()));
}

}  // namespace
