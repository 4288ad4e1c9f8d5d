// The package appended to the executable: finding its start, opening it in
// place and reading entries; every way a file can fail to carry one.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "package/packagearchive.h"
#include "package/startupmessage.h"
#include "tests/support/craftedfiles.h"
#include "tests/support/testsupport.h"

using testsupport::MessageBoxRecorder;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WritePacked;

namespace {

void Put32(std::string& s, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// A minimal 32-bit PE image laid out as a linker would: DOS header, PE
// header at 0x80, three section headers, the last one's raw data ending at 0x600.
std::string SyntheticPe() {
  std::string pe(0x600, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  const std::uint32_t e = 0x80;
  Put32(pe, 0x3C, e);
  std::memcpy(&pe[e], "PE\0\0", 4);
  Put16(pe, e + 6, 3);
  const std::uint32_t raw[3][2] = {{0x200, 0x100}, {0x300, 0x100}, {0x400, 0x200}};  // pointer, size
  for (int i = 0; i < 3; ++i) {
    const size_t h = e + 248 + i * 40;
    Put32(pe, h + 16, raw[i][1]);
    Put32(pe, h + 20, raw[i][0]);
  }
  return pe;
}

using crafted::kPe64End;
using crafted::kPe64SectionsEnd;
std::string SyntheticPe64(bool stripped) { return crafted::Pe64(stripped); }

const std::vector<pack::ZipEntry>& SampleEntries() {
  static const std::vector<pack::ZipEntry> entries = {
      {"config/", "", false},
      {"config/cg.txt", "[global]\r\nlinkCount=1\r\n" + std::string(3000, 'x'), true},
      {"config/stored.bin", std::string("\x00\x01\x02\xFF stored bytes", 17), false},
      {"config/empty.txt", "", true},
  };
  return entries;
}

class PackageArchiveTest : public ::testing::Test {
 protected:
  TempDir dir{"archive"};
  MessageBoxRecorder boxes;

  // Opens `bytes` as an executable; returns the archive's open result.
  bool Open(const std::string& bytes, PackageArchive& archive) {
    const std::string path = dir / "exe";
    testsupport::WriteFile(path, bytes, 0755);
    return archive.OpenFile(path);
  }
  std::string ZipOf(const std::vector<pack::ZipEntry>& entries) {
    const std::string path = dir / "only.zip";
    pack::WriteZip(path, entries);
    return ReadFile(path);
  }
};

std::optional<std::uint64_t> ImageEndOf(const std::string& image) {
  return PackageArchive::ImageEnd(reinterpret_cast<const unsigned char*>(image.data()), image.size());
}

// The real client is ELF on Linux and an unstripped PE32+ on Windows.
TEST_F(PackageArchiveTest, ImageEndOfTheRealClientIsItsFileSizeAndOfPeTheLastSectionEnd) {
  const std::string client = ReadFile(testsupport::LauncherBinary());
  ASSERT_GT(client.size(), 1000u);
  EXPECT_EQ(ImageEndOf(client), client.size());
  EXPECT_EQ(ImageEndOf(SyntheticPe()), 0x600u);
  EXPECT_EQ(ImageEndOf(SyntheticPe64(false)), kPe64End);
  EXPECT_EQ(ImageEndOf(SyntheticPe64(true)), kPe64SectionsEnd);
}

TEST_F(PackageArchiveTest, ReadsStoredAndDeflatedEntriesAppendedToElfAndPe) {
  for (const std::string& image : {ReadFile(testsupport::LauncherBinary()), SyntheticPe(), SyntheticPe64(false),
                                   SyntheticPe64(true)}) {
    SCOPED_TRACE(image.substr(0, 2) == "MZ" ? "PE " + std::to_string(image.size()) : "ELF");
    PackageArchive archive;
    ASSERT_TRUE(Open(image + ZipOf(SampleEntries()), archive));
    for (const auto& entry : SampleEntries()) {
      if (entry.name.back() == '/') continue;
      std::vector<unsigned char> data;
      ASSERT_TRUE(archive.ReadEntry(entry.name, data)) << entry.name;
      EXPECT_EQ(std::string(data.begin(), data.end()), entry.data) << entry.name;
      PackageArchive::EntryInfo info;
      ASSERT_TRUE(archive.FindEntry(entry.name, &info));
      EXPECT_EQ(info.size, entry.data.size());
    }
    EXPECT_TRUE(boxes.calls.empty());
  }
}

TEST_F(PackageArchiveTest, LookupIsExactAndCaseSensitive) {
  PackageArchive archive;
  ASSERT_TRUE(Open(SyntheticPe() + ZipOf(SampleEntries()), archive));
  std::vector<unsigned char> data;
  for (const char* name : {"config/CG.txt", "Config/cg.txt", "cg.txt", "config/cg.tx", "config/cg.txt ", "/config/cg.txt"})
    EXPECT_FALSE(archive.ReadEntry(name, data)) << name;
  EXPECT_FALSE(archive.FindEntry(std::string(300, 'a')));
  EXPECT_TRUE(archive.FindEntry("config/cg.txt"));
}

TEST_F(PackageArchiveTest, TwoReadsGiveTwoIndependentEqualBuffers) {
  PackageArchive archive;
  ASSERT_TRUE(Open(SyntheticPe() + ZipOf(SampleEntries()), archive));
  std::vector<unsigned char> first, second;
  ASSERT_TRUE(archive.ReadEntry("config/cg.txt", first));
  ASSERT_TRUE(archive.ReadEntry("config/cg.txt", second));
  ASSERT_EQ(first, second);
  ASSERT_NE(first.data(), second.data());
  first[0] = '#';
  EXPECT_EQ(second[0], '[');
}

// The archive's end record, however long the comment after it (up to the
// format's 65,535 bytes) and whatever the comment holds.
TEST_F(PackageArchiveTest, EndRecordIsFoundBehindAnyComment) {
  crafted::ZipEntry text;
  text.name = "config/cg.txt";
  text.data = "[global]\r\nlinkCount=1\r\n";
  // Looks like an end record (signature, zeros, no comment) but is comment text.
  const std::string recordLike = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  const struct {
    const char* name;
    std::string comment;
    std::string after;  // bytes after the archive
  } cases[] = {
      {"no comment", "", ""},
      {"1 byte", "c", ""},
      {"65,534 bytes", std::string(65534, 'c'), ""},
      {"65,535 bytes", std::string(65535, 'c'), ""},
      {"65,535 bytes beginning like a record", recordLike + std::string(65535 - recordLike.size(), 'c'), ""},
      {"bytes after the archive", "", std::string(1000, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageArchive archive;
    ASSERT_TRUE(Open(SyntheticPe() + crafted::Zip({text}, {}, c.comment) + c.after, archive));
    std::vector<unsigned char> data;
    ASSERT_TRUE(archive.ReadEntry("config/cg.txt", data));
    EXPECT_EQ(std::string(data.begin(), data.end()), text.data);
  }
  EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(PackageArchiveTest, DamagedEntryDataIsNotHandedOut) {
  std::string zip = ZipOf({{"config/cg.txt", std::string(5000, 'a') + "tail", true}});
  // Flip bytes inside the compressed data (after the 30-byte local header and the name).
  for (size_t i = 30 + 13 + 2; i < 30 + 13 + 8; ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  PackageArchive archive;
  ASSERT_TRUE(Open(SyntheticPe() + zip, archive));
  std::vector<unsigned char> data;
  EXPECT_FALSE(archive.ReadEntry("config/cg.txt", data));
}

// An entry is inflated only up to the limit, whatever its headers declare:
// a declared size over the limit is refused before inflating, real output
// over the limit while inflating, and output beyond a smaller declared size
// is damage (the reader gives no more than it declared).
TEST_F(PackageArchiveTest, EntriesAreInflatedOnlyUpToTheLimit) {
  std::uint32_t zerosCrc = 0;
  const std::string zeros = crafted::RawDeflateZeros(8u << 20, &zerosCrc);  // 8 MB of zeros in 8 KB
  auto entry = [](const std::string& name, const std::string& data) {
    crafted::ZipEntry e;
    e.name = name;
    e.data = data;
    return e;
  };
  auto lying = [&](const std::string& name, std::uint32_t declared) {
    crafted::ZipEntry e = entry(name, "");
    e.payload = zeros;
    e.size = declared;
    e.crc = zerosCrc;
    return e;
  };
  PackageArchive archive;
  ASSERT_TRUE(Open(SyntheticPe() + crafted::Zip({entry("text", std::string(2000, 't')), lying("true", 8u << 20),
                                                 lying("short", 100), lying("huge", 0xFFFFFFFF)}),
                   archive));
  using S = PackageArchive::ReadStatus;
  const struct {
    const char* name;
    std::uint64_t limit;
    S status;
  } rows[] = {
      {"text", 2000, S::kOk},          {"text", 1999, S::kTooLarge},   {"true", 8u << 20, S::kOk},
      {"true", (8u << 20) - 1, S::kTooLarge}, {"short", 1000, S::kDamaged}, {"huge", 40u << 20, S::kTooLarge},
      {"missing", 1000, S::kMissing},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.limit));
    std::vector<unsigned char> out{'k', 'e', 'p', 't'};
    EXPECT_EQ(archive.ReadEntry(row.name, out, row.limit), row.status);
    if (row.status == S::kOk) {
      EXPECT_EQ(out.size(), row.limit);
    } else {
      EXPECT_EQ(out.size(), 4u);  // a failed read leaves the buffer alone
    }
  }
  // The bool form applies the archive's own limit.
  std::vector<unsigned char> out;
  EXPECT_FALSE(archive.ReadEntry("huge", out));
  EXPECT_TRUE(archive.ReadEntry("true", out));
  EXPECT_EQ(PackageArchive::TooLargeText("config/cg.txt", 4u << 20), "config/cg.txt 解压后超过上限 4 MB");
  EXPECT_TRUE(boxes.calls.empty());
}

struct OpenFailure {
  const char* name;
  std::string (*bytes)(const std::string& zip);
  const char* message;  // nullptr: no message box
};

// The build's own client: ELF on Linux, PE32+ on Windows.
std::string Client() { return ReadFile(testsupport::LauncherBinary()); }
#ifndef _WIN32
std::string Elf() { return Client(); }
#endif

const OpenFailure kFailures[] = {
    {"client with nothing appended", [](const std::string&) { return Client(); }, "没有附加配置文件,请打包配置文件"},
    {"pe with nothing appended", [](const std::string&) { return SyntheticPe(); }, "没有附加配置文件,请打包配置文件"},
    {"garbage appended to the client", [](const std::string&) { return Client() + std::string(4096, '\x7F'); },
     "OpenZip失败"},
    {"garbage appended to pe", [](const std::string&) { return SyntheticPe() + "PK not really a zip"; }, "OpenZip失败"},
    {"pe32+ symbol table beyond the file",
     [](const std::string& zip) {
       std::string pe = SyntheticPe64(false);
       Put32(pe, 0x80 + 12, 0x7FFFFFF0);
       return pe + zip;
     },
     "没有附加配置文件,请打包配置文件"},
    {"pe32+ section table beyond the file",
     [](const std::string& zip) {
       std::string pe = SyntheticPe64(true);
       Put16(pe, 0x80 + 6, 0xFFFF);
       return pe + zip;
     },
     "没有附加配置文件,请打包配置文件"},
#ifndef _WIN32
    {"truncated elf header",
     [](const std::string& zip) { return Elf().substr(0, 40) + zip; }, "没有附加配置文件,请打包配置文件"},
    {"elf program headers beyond the file",
     [](const std::string& zip) {
       std::string e = Elf();
       for (int i = 0; i < 8; ++i) e[0x20 + i] = static_cast<char>(0x7F);  // e_phoff
       return e + zip;
     },
     "没有附加配置文件,请打包配置文件"},
    {"elf section claiming more than the file",
     [](const std::string& zip) {
       std::string e = Elf();
       // Last section header: size field set to 2^40.
       std::uint64_t shoff = 0;
       for (int i = 0; i < 8; ++i) shoff |= std::uint64_t(static_cast<unsigned char>(e[0x28 + i])) << (8 * i);
       const unsigned shnum = static_cast<unsigned char>(e[0x3C]) | static_cast<unsigned char>(e[0x3D]) << 8;
       const size_t h = shoff + (shnum - 1) * 64;
       e[h + 4] = 1;  // SHT_PROGBITS
       for (int i = 0; i < 8; ++i) e[h + 0x20 + i] = i == 5 ? 1 : 0;
       return e + zip;
     },
     "没有附加配置文件,请打包配置文件"},
#endif
    {"pe header offset past the end",
     [](const std::string& zip) {
       std::string pe = SyntheticPe();
       Put32(pe, 0x3C, 0x7FFFFFF0);
       return pe + zip;
     },
     "没有附加配置文件,请打包配置文件"},
    {"pe section count past the end",
     [](const std::string& zip) {
       std::string pe = SyntheticPe();
       Put16(pe, 0x80 + 6, 0xFFFF);
       return pe + zip;
     },
     "没有附加配置文件,请打包配置文件"},
    {"pe section data beyond the file",
     [](const std::string& zip) {
       std::string pe = SyntheticPe();
       Put32(pe, 0x80 + 248 + 2 * 40 + 20, 0xFFFFFF00);
       return pe + zip;
     },
     "没有附加配置文件,请打包配置文件"},
    {"end record further back than the longest comment reaches",
     [](const std::string& zip) {
       // The comment length says 0; 65,536 bytes follow the record.
       return SyntheticPe() + zip + std::string(65536, 'c');
     },
     "OpenZip失败"},
    {"tiny file", [](const std::string&) { return std::string("MZ"); }, "没有附加配置文件,请打包配置文件"},
    {"empty file", [](const std::string&) { return std::string(); }, "CreateMapFile fail"},
};

TEST_F(PackageArchiveTest, EveryOpenFailureShowsItsMessageOnce) {
  const std::string zip = ZipOf(SampleEntries());
  for (const OpenFailure& failure : kFailures) {
    SCOPED_TRACE(failure.name);
    boxes.calls.clear();
    PackageArchive archive;
    EXPECT_FALSE(Open(failure.bytes(zip), archive));
    EXPECT_FALSE(archive.IsOpen());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, failure.message);
    EXPECT_EQ(boxes.calls[0].caption, "启动失败");
    EXPECT_EQ(boxes.calls[0].type, fw::MB_OK);
    EXPECT_EQ(boxes.calls[0].owner, nullptr);
  }
}

// A downloaded update is read on the worker thread: nothing may be shown or
// written there, whatever the file holds.
TEST_F(PackageArchiveTest, QuietOpenSaysNothingOnAnyFailure) {
  const std::string zip = ZipOf(SampleEntries());
  std::vector<std::string> said;
  app::StartupMessageCapture capture([&](std::string_view text) { said.emplace_back(text); });
  for (const OpenFailure& failure : kFailures) {
    SCOPED_TRACE(failure.name);
    const std::string path = dir / "download";
    testsupport::WriteFile(path, failure.bytes(zip), 0755);
    PackageArchive archive;
    EXPECT_FALSE(archive.OpenFileQuietly(path));
  }
  EXPECT_FALSE(PackageArchive().OpenFileQuietly(dir / "does-not-exist"));
  EXPECT_EQ(said, std::vector<std::string>{});
  EXPECT_TRUE(boxes.calls.empty());
}

// Bytes in memory open as the same bytes in a file do, with the same message.
TEST_F(PackageArchiveTest, ImageInMemoryOpensAsItsFile) {
  const std::string zip = ZipOf(SampleEntries());
  for (const OpenFailure& failure : kFailures) {
    SCOPED_TRACE(failure.name);
    const std::string bytes = failure.bytes(zip);
    if (bytes.empty()) continue;  // no mapping to fail
    boxes.calls.clear();
    PackageArchive archive;
    EXPECT_FALSE(archive.OpenMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, failure.message);
  }
  const std::string packed = SyntheticPe() + zip;
  PackageArchive archive;
  ASSERT_TRUE(archive.OpenMemory(reinterpret_cast<const unsigned char*>(packed.data()), packed.size()));
  EXPECT_FALSE(archive.OpenMemory(reinterpret_cast<const unsigned char*>(packed.data()), packed.size()));
  std::vector<unsigned char> data;
  ASSERT_TRUE(archive.ReadEntry("config/stored.bin", data));
  EXPECT_EQ(std::string(data.begin(), data.end()), SampleEntries()[2].data);
}

TEST_F(PackageArchiveTest, UnreadableExecutableFailsWithoutMessage) {
  PackageArchive archive;
  EXPECT_FALSE(archive.OpenFile(dir / "does-not-exist"));
  EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
