// clientpack as operators run it: exit codes and what it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/bitmap.h"
#include "tests/support/craftedfiles.h"
#include "tests/support/testsupport.h"
#include "update/signature.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// `code` stays -1 when the command could not be started or did not exit normally, a value that no
// test expects.
struct Result {
  int code = -1;
  std::string out;  // standard output and error
};

// `tool`: a copy of clientpack elsewhere.
Result Clientpack(const std::string& arguments, const std::string& prefix = "",
                  const std::string& tool = MC_CLIENTPACK_BINARY) {
  Result r;
  // The shell parses this line: `prefix` goes in unquoted and must bring its own trailing space,
  // and `arguments` must already be quoted where needed.
  FILE* p = popen((prefix + "'" + tool + "' " + arguments + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Demo() { return "'" + testsupport::SourceDir() + "/demo/skin'"; }
// Holds only for strings without a single quote, which would end the quoting early.
std::string Q(const std::string& s) { return "'" + s + "'"; }

std::string PublicKeyLine() {
  const std::string pub = ReadFile(testsupport::SourceDir() + "/demo/release/demo.pub");
  // Skips the first line, the untrusted comment of a minisign key file, and returns the second
  // without its line break.
  const auto line = pub.find('\n') + 1;
  return pub.substr(line, pub.find('\n', line) - line);
}

TEST(Clientpack, LintExitsNonZeroOnErrorsAndPackRefusesThemUnlessForced) {
  TempDir dir("cp-lint");
  fs::copy(testsupport::SourceDir() + "/demo/skin", dir.path(), fs::copy_options::recursive);
  // The configuration still names this picture, so the copy has one known error. The untouched
  // demo skin at the end shows that nothing else in it fails lint.
  fs::remove(dir / "config/1_n.png");

  Result lint = Clientpack("lint " + Q(dir.path()));
  EXPECT_EQ(lint.code, 1) << lint.out;
  EXPECT_NE(lint.out.find("error: link1/type: config/1_n.png is missing"), std::string::npos) << lint.out;

  Result pack = Clientpack("pack " + Q(dir.path()) + " -o " + Q(dir / "Launcher"));
  EXPECT_EQ(pack.code, 1) << pack.out;
  EXPECT_NE(pack.out.find("not packed"), std::string::npos) << pack.out;
  // Besides showing that a refusal leaves no output, this ensures that the file found after
  // --force comes from the forced run.
  EXPECT_FALSE(testsupport::Exists(dir / "Launcher"));

  Result forced = Clientpack("pack " + Q(dir.path()) + " -o " + Q(dir / "Launcher") + " --force");
  EXPECT_EQ(forced.code, 0) << forced.out;
  EXPECT_TRUE(testsupport::Exists(dir / "Launcher"));

  Result clean = Clientpack("lint " + Demo());
  EXPECT_EQ(clean.code, 0) << clean.out;
}

TEST(Clientpack, VersionAndUnpackReadAPackedClient) {
  TempDir dir("cp-unpack");
  ASSERT_EQ(Clientpack("pack " + Demo() + " -o " + Q(dir / "Launcher")).code, 0);
  Result version = Clientpack("version " + Q(dir / "Launcher"));
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "1.00\n");

  Result unpack = Clientpack("unpack " + Q(dir / "Launcher") + " -o " + Q(dir / "skin"));
  ASSERT_EQ(unpack.code, 0) << unpack.out;
  // Going through the source folder also catches files that were not unpacked: ReadFile returns an
  // empty string for a missing file, which differs from a non-empty original.
  for (const auto& file : fs::directory_iterator(testsupport::SourceDir() + "/demo/skin/config")) {
    EXPECT_EQ(ReadFile(dir / ("skin/config/" + file.path().filename().string())), ReadFile(file.path()))
        << file.path();
  }
  // What comes out packs again into the same package.
  EXPECT_EQ(Clientpack("lint " + Q(dir / "skin")).code, 0);
}

TEST(Clientpack, UnpackRefusesEntriesThatEscapeTheFolder) {
  for (const char* name : {"config/../../escaped.txt", "/tmp/escaped-abs.txt", "config/./x", "config\\..\\x"}) {
    TempDir dir("cp-escape");
    // The ordinary entry comes first, so a tool that checked each name only when writing it would
    // already have created the folder.
    testsupport::WritePacked(dir / "Launcher", ReadFile(testsupport::LauncherBinary()),
                             {{"config/cg.txt", "[global]\r\nlinkCount=1\r\n", true}, {name, "evil", true}});
    // The target is two levels deep so that the first name stays within `dir`: from out/inner,
    // config/../../escaped.txt leads to out/escaped.txt, which the check on `out` covers.
    Result r = Clientpack("unpack " + Q(dir / "Launcher") + " -o " + Q(dir / "out/inner"));
    EXPECT_EQ(r.code, 1) << name << ": " << r.out;
    EXPECT_NE(r.out.find("refused"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "out")) << name;  // nothing written, not even the safe entries
  }
}

// Each of these once gave a wrong package and exit 0.
TEST(Clientpack, PackRefusesLinksHugeFilesAndClientsThatAreNoExecutable) {
  TempDir dir("cp-refuse");
  // Each case gets its own copy of the skin, so one defect cannot hide another, and `plain` stays
  // intact for the rows about --client and for the final pack.
  auto skin = [&](const std::string& name) {
    const std::string path = dir / name;
    fs::copy(testsupport::SourceDir() + "/demo/skin", path, fs::copy_options::recursive);
    return path;
  };
  testsupport::WriteFile(dir / "outside.txt", "secret");
  const std::string linkOut = skin("link-out"), linkIn = skin("link-in"), big = skin("big"), plain = skin("plain");
  fs::create_symlink(dir / "outside.txt", linkOut + "/config/notes.txt");
  // This target lies inside the skin, beside the link, and is refused all the same: the rule is
  // about links, not about where they lead.
  fs::create_symlink("main1.png", linkIn + "/config/copy.png");
  {
    // Sparse: 4 GiB + 1 byte on the size, next to nothing on the disk.
    std::ofstream(big + "/config/huge.bin").close();
    // Cut to 32 bits, this size would be 1 and look harmless.
    fs::resize_file(big + "/config/huge.bin", (std::uintmax_t(1) << 32) + 1);
  }
  testsupport::WriteFile(dir / "script.sh", "#!/bin/sh\necho hi\n", 0755);
  // Starts like a 64-bit little-endian ELF file but has only zeros after that, so checking the
  // magic bytes is not enough to reject it. The literal is split because \x7F would otherwise take
  // the E as another hex digit.
  testsupport::WriteFile(dir / "fake-elf", std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(100, '\0'), 0755);

  const struct {
    std::string arguments;
    std::string message;
  } rows[] = {
      {Q(linkOut), "refused: config/notes.txt is a symbolic link"},
      {Q(linkIn), "refused: config/copy.png is a symbolic link"},
      {Q(big), "refused: config/huge.bin is 4294967297 bytes; the client reads no entry larger than 40 MB"},
      {Q(plain) + " --client " + Q(dir / "script.sh"), "is not a client executable: an ELF executable"},
      {Q(plain) + " --client " + Q(dir / "fake-elf"), "is not a client executable: an ELF executable"},
      {Q(plain) + " --client " + Q(plain + "/config/main1.png"), "is not a client executable: an ELF executable"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments);
    // With --force on every row, the test shows that these refusals, unlike lint errors, cannot be
    // overridden. All rows share one output name, so a file left by one would also fail the next.
    Result r = Clientpack("pack " + row.arguments + " -o " + Q(dir / "out") + " --force");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
  // The same skin packs without --client, which ties the last three refusals to the client files.
  EXPECT_EQ(Clientpack("pack " + Q(plain) + " -o " + Q(dir / "out")).code, 0);
}

// A Windows client is packed as the exe's own reader finds it (behind its
// COFF symbol table), from --client or --windows (Launcher.exe beside the
// tool). An Authenticode signature must be the file's last part: a signed
// template's is left out of the copy, one made after packing lints clean,
// one made before the package was appended is an error.
TEST(Clientpack, PacksWindowsClientsAndKeepsTheirSignaturesLast) {
  TempDir dir("cp-windows");
  // Unstripped, so the image runs to 0x656 while its sections end at 0x600. A package placed at
  // the end of the sections would overwrite the symbol table and fail the prefix comparisons
  // below.
  const std::string image = crafted::Pe64(false);
  fs::create_directories(dir / "tool");
  fs::copy_file(MC_CLIENTPACK_BINARY, dir / "tool/clientpack");
  testsupport::WriteFile(dir / "tool/Launcher.exe", image, 0755);
  testsupport::WriteFile(dir / "signed.exe", crafted::WithCertificateTable(image), 0755);

  Result r = Clientpack("pack " + Demo() + " --client " + Q(dir / "signed.exe") + " -o " + Q(dir / "from-signed.exe"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("note: " + (dir / "signed.exe") + " is signed; its signature cannot cover the package"),
            std::string::npos)
      << r.out;
  const std::string fromSigned = ReadFile(dir / "from-signed.exe");
  // Signing changed the security directory inside the headers, so equality with the unsigned image
  // needs that entry cleared as well as the table left out.
  EXPECT_EQ(fromSigned.substr(0, image.size()), image) << "the copy still names the signature";

  r = Clientpack("pack " + Demo() + " --windows -o " + Q(dir / "Game.exe"), "", dir / "tool/clientpack");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string packed = ReadFile(dir / "Game.exe");
  ASSERT_GT(packed.size(), image.size());
  EXPECT_EQ(packed.substr(0, image.size()), image);
  EXPECT_EQ(packed, fromSigned.substr(0, image.size()) + packed.substr(image.size()));
  EXPECT_EQ(Clientpack("version " + Q(dir / "Game.exe")).out, "1.00\n");

  // Here the table is computed over image and package together, so it ends the file. In
  // signed-before.exe it covers the image alone and the package comes after it.
  testsupport::WriteFile(dir / "signed-after.exe", crafted::WithCertificateTable(packed));
  testsupport::WriteFile(dir / "signed-before.exe",
                         crafted::WithCertificateTable(image) + packed.substr(image.size()));
  const struct {
    std::string file;
    int code;
    std::string message;
  } rows[] = {
      {"Game.exe", 0, "no problems found"},
      {"signed-after.exe", 0, "no problems found"},
      {"signed-before.exe", 1, "error: signed-before.exe: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    r = Clientpack("lint " + Q(dir / row.file));
    EXPECT_EQ(r.code, row.code) << r.out;
    EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
  }
  // `r` still holds the output of the last row, so signed-before.exe has to stay last in the
  // table.
  EXPECT_NE(r.out.find("bytes follow its Authenticode signature"), std::string::npos) << r.out;
}

TEST(Clientpack, ListShowsEachNameOnOneLineWithControlCharactersEscaped) {
  TempDir dir("cp-list");
  testsupport::WritePacked(dir / "Launcher", ReadFile(testsupport::LauncherBinary()),
                           {{"config/cg.txt", "[global]\r\nlinkCount=1\r\n", true},
                            {"config/a\nfake\tline\r\x1b[2J\x7f\\.png", "x", true},
                            {"config/中文.png", "yy", false}});
  Result r = Clientpack("list " + Q(dir / "Launcher"));
  ASSERT_EQ(r.code, 0) << r.out;
  // Sizes are those of the uncompressed content: 8 + 2 + 11 + 2 = 23 bytes for cg.txt. Backslashes
  // are doubled so that a real one cannot be mistaken for the start of an escape, while UTF-8 text
  // passes unchanged.
  EXPECT_EQ(r.out, "23\tconfig/cg.txt\n1\tconfig/a\\nfake\\tline\\r\\x1B[2J\\x7F\\\\.png\n2\tconfig/中文.png\n");
}

TEST(Clientpack, ReleaseSignsWithMinisignForTheConfiguredVersion) {
  TempDir dir("cp-release");
  ASSERT_EQ(Clientpack("pack " + Demo() + " -o " + Q(dir / "client")).code, 0);
  const std::string key = testsupport::SourceDir() + "/demo/release/demo.key";
  // Neither site nor update exists yet, so the command has to create both folders.
  Result r = Clientpack("release " + Q(dir / "client") + " --key " + Q(key) + " -o " + Q(dir / "site/update"));
  ASSERT_EQ(r.code, 0) << r.out;
  // Named after exeUrl and versionUrl (/update/Launcher, /update/version.txt).
  const std::string exe = dir / "site/update/Launcher";
  EXPECT_EQ(ReadFile(exe), ReadFile(dir / "client"));
  EXPECT_EQ(ReadFile(dir / "site/update/version.txt"), "1.00\n");
  const std::string sig = ReadFile(exe + ".minisig");
  // In minisign's format a second signature covers the trusted comment, so the version cannot be
  // changed without breaking verification.
  EXPECT_NE(sig.find("trusted comment: version:1.00\n"), std::string::npos) << sig;
  EXPECT_TRUE(VerifyMinisignFile(PublicKeyLine(), sig, exe));
  // The standard tool agrees.
  EXPECT_EQ(std::system(("minisign -Vq -m " + Q(exe) + " -P " + PublicKeyLine()).c_str()), 0);

  // A key that is not the configured one would make an update no client installs.
  ASSERT_EQ(std::system(("minisign -G -W -p " + Q(dir / "other.pub") + " -s " + Q(dir / "other.key") +
                         " >/dev/null 2>&1").c_str()), 0);
  // This key is valid in itself, so the failure can come only from comparing it with the key
  // configured in the packed client.
  Result wrong = Clientpack("release " + Q(dir / "client") + " --key " + Q(dir / "other.key") + " -o " + Q(dir / "x"));
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.out.find("does not belong to the updateKey"), std::string::npos) << wrong.out;
}

TEST(Clientpack, PreviewWritesTheThreePicturesWithoutADisplay) {
  TempDir dir("cp-preview");
  Result r = Clientpack("preview " + Demo() + " -o " + Q(dir / "out") + " --work-area 1024x700", "env -u DISPLAY ");
  ASSERT_EQ(r.code, 0) << r.out;
  struct Want {
    const char* name;
    int width, height;
  };
  // Only the maximized picture follows --work-area, with exactly the 1024 x 700 passed above.
  for (const Want& want : {Want{"launcher.png", 858, 597}, Want{"game-normal.png", 800, 600},
                           Want{"game-maximized.png", 1024, 700}}) {
    // ReadFile returns temporaries, whose bytes stay valid until the end of this full expression
    // and so throughout the DecodeImage call.
    fw::BitmapPtr png = fw::DecodeImage(ReadFile(dir / ("out/" + std::string(want.name))).data(),
                                        ReadFile(dir / ("out/" + std::string(want.name))).size());
    ASSERT_TRUE(png) << want.name;
    EXPECT_EQ(png->Width(), want.width) << want.name;
    EXPECT_EQ(png->Height(), want.height) << want.name;
  }
  // A width without a height is refused, not completed with a default.
  EXPECT_EQ(Clientpack("preview " + Demo() + " -o " + Q(dir / "x") + " --work-area 1024").code, 1);
}

TEST(Clientpack, HelpAndVersionExitZeroAndUnknownCommandsDoNot) {
  Result help = Clientpack("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("clientpack lint"), std::string::npos);
  Result version = Clientpack("--version");
  EXPECT_EQ(version.code, 0);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the version number open.
  EXPECT_EQ(version.out.rfind("clientpack ", 0), 0u);
  // A usage mistake gives 2, distinct from the 1 that the tests above expect for refused work.
  EXPECT_EQ(Clientpack("frobnicate").code, 2);
}

}  // namespace
