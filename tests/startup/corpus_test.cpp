// The malformed-package corpus: each row is a package built here, at test
// time, appended to the real client and run under X. A row says what the
// client must do with it: show its start-up message box (and exit 1), end
// silently with 1, or open its windows. No row may crash, hang or use much
// memory. Rows run several at a time; each client is its own process.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "package/launcherconfig.h"
#include "package/packagearchive.h"
#include "clientrun.h"
#include "platform/bitmap.h"
#include "tests/support/craftedfiles.h"
#include "tests/support/testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Peak resident memory any row may reach. The demo launcher needs about
// 150 MB, one at the picture limit about 250 MB; a limit that did not hold
// would cost gigabytes. Under AddressSanitizer its shadow memory and its
// quarantine of freed blocks (256 MB at most) come on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakLimitKb = 600 * 1024;
#else
constexpr long kPeakLimitKb = 400 * 1024;
#endif

std::string Demo(const std::string& name) { return ReadFile(testsupport::SourceDir() + "/demo/skin/config/" + name); }

// The demo configuration, aimed away from the demo servers: page areas and
// the update check reach a closed loopback port.
std::string DemoText() {
  std::string text = Demo("cg.txt");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"port=8765", "port=9"},
                                 {"url=http://127.0.0.1:8765/login.html", "url=http://127.0.0.1:9/login.html"}}) {
    text.replace(text.find(from), from.size(), to);
  }
  return text;
}

// The demo text with `from` (which must occur) replaced by `to`.
std::string Edit(const std::string& from, const std::string& to, std::string text = DemoText()) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the demo text: " + from);
  return text.replace(at, from.size(), to);
}

// The game window opens at once; its page is on a closed port.
std::string GameText(const std::string& from, const std::string& to) {
  return Edit(from, to, Edit("firstUrl=", "firstUrl=http://127.0.0.1:9/game.html"));
}

crafted::ZipEntry File(const std::string& name, const std::string& data) {
  crafted::ZipEntry entry;
  entry.name = name;
  entry.data = data;
  return entry;
}

// An entry whose headers say `size` and `crc` of what `payload` (stored
// compressed) or `data` inflates to, whatever the truth.
crafted::ZipEntry Lying(const std::string& data, std::optional<std::string> payload, std::optional<std::uint32_t> size,
                        std::optional<std::uint32_t> crc, std::optional<std::uint32_t> compressedSize = {}) {
  crafted::ZipEntry entry = File("", data);
  entry.payload = std::move(payload);
  entry.size = size;
  entry.crc = crc;
  entry.compressedSize = compressedSize;
  return entry;
}

// In name order: config/1_d.png first.
std::vector<crafted::ZipEntry> DemoEntries(const std::string& cgText = DemoText()) {
  std::vector<crafted::ZipEntry> entries;
  for (const auto& e : testsupport::DemoSkinEntries())
    entries.push_back(File(e.name, e.name == "config/cg.txt" ? cgText : e.data));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

std::string ZipWith(void (*lie)(crafted::ZipLies&)) {
  crafted::ZipLies lies;
  lie(lies);
  return crafted::Zip(DemoEntries(), lies);
}

std::vector<crafted::ZipEntry> With(const std::string& name, crafted::ZipEntry entry,
                                    std::vector<crafted::ZipEntry> entries = DemoEntries()) {
  entry.name = name;
  for (auto& e : entries)
    if (e.name == name) e = entry;
  return entries;
}

std::string DemoZip() { return crafted::Zip(DemoEntries()); }

// What a row expects: a start-up message box whose text holds `message` (and
// exit status 1), an exit 1 without any box (`message` empty, no windows),
// or the client's own windows (`windows`).
struct Row {
  const char* name;
  std::function<std::string()> package;  // everything after the image
  std::string message;
  bool windows;
};

const std::string kOpenZip = "OpenZip失败";
const std::string kIni = "读取ini文件失败";
const std::string kPicture = "读取图片失败";

std::string TooLargeEntry(const std::string& entry, std::uint64_t limit) {
  return PackageArchive::TooLargeText(entry, limit);
}

std::vector<Row> Rows() {
  using crafted::ZipEntry;
  const std::string entryCap = TooLargeEntry("config/main1.png", PackageArchive::kMaxEntryBytes);
  const std::string textCap = TooLargeEntry("config/cg.txt", LauncherConfig::kMaxTextBytes);
  const auto zipOf = [](std::vector<ZipEntry> entries) { return [=] { return crafted::Zip(entries); }; };
  const auto text = [&](std::string cg) { return zipOf(DemoEntries(cg)); };
  const auto truncated = [](double fraction) {
    return [=] {
      const std::string zip = DemoZip();
      return zip.substr(0, static_cast<size_t>(static_cast<double>(zip.size()) * fraction));
    };
  };
  const auto main1 = [&](std::string png) { return zipOf(With("config/main1.png", File("", png))); };

  std::uint32_t bombCrc = 0;
  const std::string bomb = crafted::RawDeflateZeros(300u << 20, &bombCrc);

  return {
      // The archive itself.
      {"truncated to 10%", truncated(0.10), kOpenZip, false},
      {"truncated to 50%", truncated(0.50), kOpenZip, false},
      {"truncated inside the end record", truncated(0.999), kOpenZip, false},
      {"directory offset past the end", [] { return ZipWith([](crafted::ZipLies& l) { l.centralOffset = 0x7FFFFFF0; }); },
       kOpenZip, false},
      {"first local header offset lies (config/1_d.png)",
       [] { return ZipWith([](crafted::ZipLies& l) { l.localOffsetOf0 = 0x10; }); }, kPicture, true},
      {"entry count lies", [] { return ZipWith([](crafted::ZipLies& l) { l.entryCount = 500; }); }, "", true},
      {"compressed size of cg.txt lies (too long)",
       zipOf(With("config/cg.txt", Lying(DemoText(), {}, {}, {}, 0x7FFFFFFF))), "", true},
      {"compressed size of cg.txt lies (too short)",
       zipOf(With("config/cg.txt", Lying(DemoText(), {}, {}, {}, 10))), kIni, false},
      {"cg.txt declares 4 GB", zipOf(With("config/cg.txt", Lying(DemoText(), {}, 0xFFFFFFFF, {}))),
       textCap, false},
      {"deflate bomb: main1.png inflates to 300 MB",
       zipOf(With("config/main1.png", Lying("", bomb, 300u << 20, bombCrc))), entryCap, false},
      {"deflate bomb declared as 100 bytes",
       zipOf(With("config/cg.txt", Lying("", bomb, 100, bombCrc))), kIni, false},
      {"10,000 entries",
       [] {
         auto entries = DemoEntries();
         for (int i = 0; i < 10000; ++i) entries.push_back(File("config/pad/" + std::to_string(i), "x"));
         return crafted::Zip(entries);
       },
       "", true},
      {"names with ../ and absolute paths",
       [] {
         auto entries = DemoEntries();
         for (const char* name : {"../../evil.txt", "/tmp/evil.txt", "config/../config/cg.txt", "config\\..\\x"})
           entries.push_back(File(name, "[global]\r\nlinkCount=0\r\n"));
         return crafted::Zip(entries);
       },
       "", true},
      {"duplicate config/cg.txt",
       [] {
         auto entries = DemoEntries();
         entries.push_back(File("config/cg.txt", "[global]\r\nlinkCount=0\r\n"));
         return crafted::Zip(entries);
       },
       "", true},
      {"package appended twice", [] { return DemoZip() + DemoZip(); }, "", true},
      {"archive comment of 65,535 bytes", [] { return crafted::Zip(DemoEntries(), {}, std::string(65535, 'c')); }, "",
       true},
      {"garbage between image and package", [] { return std::string(4096, 'G') + DemoZip(); }, "", true},

      // The configuration text.
      {"50 MB cg.txt", [] { return crafted::Zip(DemoEntries(DemoText() + std::string(50u << 20, ';'))); }, textCap,
       false},
      {"invalid GBK", text(Edit("title=", "title=\x81\x20\xFF\xFE\x80")), "", true},
      {"NUL bytes", text(Edit("[link3]", std::string("[link3]\0\0x=\0", 12))), "", true},
      {"very long lines", text(Edit("title=", std::string(600000, ';') + "\r\ntitle=" + std::string(300000, 'T'))),
       "", true},
      {"linkCount -1", text(Edit("linkCount=3", "linkCount=-1")), "", false},
      {"linkCount 0", text(Edit("linkCount=3", "linkCount=0")), "", false},
      {"linkCount 100000", text(Edit("linkCount=3", "linkCount=100000")),
       LauncherConfig::CountTooLargeText("linkCount", 100000), false},
      {"linkCount 2147483647", text(Edit("linkCount=3", "linkCount=2147483647")), LauncherConfig::CountTooLargeText("linkCount", 2147483647), false},
      {"picCount 2147483647", text(Edit("picCount=15", "picCount=2147483647")),
       LauncherConfig::CountTooLargeText("picCount", 2147483647), false},
      {"gameButtonCount 2147483647", text(Edit("gameButtonCount =10", "gameButtonCount=2147483647")),
       LauncherConfig::CountTooLargeText("gameButtonCount", 2147483647), false},
      {"menuCount 100000", text(Edit("menuCount=3", "menuCount=100000")),
       LauncherConfig::CountTooLargeText("menuCount", 100000), false},

      // Links.
      {"page area at negative coordinates", text(Edit("x=306\r\ny=206", "x=-2147483648\r\ny=-2147483647")), "",
       true},
      {"page area 100000 wide and high", text(Edit("width=532\r\nheight=324", "width=100000\r\nheight=100000")),
       "", true},
      {"page area reaching past 2^31", text(Edit("x=306\r\ny=206\r\nwidth=532", "x=2147483000\r\ny=206\r\nwidth=2147483647")),
       "", true},
      {"link button near 2^31", text(Edit("x=800\r\ny=168", "x=2147483647\r\ny=-2147483648")), "", true},
      {"link types 0, 99 and -5",
       text(Edit("type=2", "type=0", Edit("type=4", "type=99", Edit("type=3", "type=-5")))), "", true},
      {"page area URL empty", text(Edit("url=http://127.0.0.1:9/login.html", "url=")), "", true},
      {"page area URL javascript:",
       text(Edit("url=http://127.0.0.1:9/login.html", "url=javascript:while(true){}")), "", true},
      {"page area URL file:", text(Edit("url=http://127.0.0.1:9/login.html", "url=file:///etc/passwd")), "",
       true},

      // The game window's frame.
      {"edgeImage 0", text(GameText("edgeImage1=1", "edgeImage1=0")), "", true},
      {"edgeImage -1", text(GameText("edgeImage2=2", "edgeImage2=-1")), "", true},
      {"edgeImage 999", text(GameText("edgeImage3=3", "edgeImage3=999")), "", true},
      {"sprite rectangle 2^31 wide",
       text(GameText("[gamePic1]\r\nx=0\r\ny=0\r\nwidth=6\r\nheight=27",
                     "[gamePic1]\r\nx=-2147483648\r\ny=0\r\nwidth=2147483647\r\nheight=2147483647")),
       "", true},
      {"game button at 2^31 with frames 2^31 apart",
       text(Edit("height=26\r\ninterval=1", "height=26\r\ninterval=2147483647",
                 GameText("x=-32\r\ny=1\r\ntype=5", "x=2147483647\r\ny=-2147483648\r\ntype=5"))),
       "", true},
      {"game window at least 100000 wide", text(GameText("minGameWidth=800", "minGameWidth=100000")), "", true},

      // Pictures.
      {"30000 x 30000 PNG bomb", main1(crafted::Png(30000, 30000, 0, 1, true)),
       LauncherConfig::PictureTooLargeText("config/main1.png", 30000, 30000), false},
      {"40000 x 1 launcher picture", main1(crafted::Png(40000, 1)),
       LauncherConfig::PictureTooLargeText("config/main1.png", 40000, 1), false},
      {"20000 x 20000 link picture", zipOf(With("config/1_n.png", File("", crafted::Png(20000, 20000, 0, 1, true)))),
       LauncherConfig::PictureTooLargeText("config/1_n.png", 20000, 20000), true},
      {"launcher picture at the pixel limit", main1(crafted::Png(4096, 2048, 6, 8, true)), "", true},
      {"truncated PNG", main1(Demo("main1.png").substr(0, 5000)), "", true},
      {"16-bit PNG", main1(crafted::Png(400, 300, 6, 16)), "", true},
      {"palette PNG", main1(crafted::Png(400, 300, 3, 8)), "", true},
  };
}

// Runs `job(i)` for i in [0, count) on a few threads at once.
void InParallel(size_t count, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int n = 0; n < 4; ++n)
    workers.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) job(i);
    });
  for (auto& t : workers) t.join();
}

TEST(MalformedPackageCorpus, EveryRowEndsAsDocumentedWithinBoundedMemory) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "the corpus needs an X display (scripts/test.sh starts Xvfb)";
  const std::vector<Row> rows = Rows();
  ASSERT_GE(rows.size(), 30u);
  TempDir root{"corpus"};
  auto dir = [&](size_t i) { return root / std::to_string(i); };

  // Every package is on disk, and every file closed, before the first client
  // starts: a client forked while another thread still writes a file would
  // keep it open, and that file could not be executed.
  std::vector<std::string> buildErrors(rows.size());
  InParallel(rows.size(), [&](size_t i) {
    mkdir(dir(i).c_str(), 0755);
    mkdir((dir(i) + "/home").c_str(), 0755);
    try {
      const std::string exe = dir(i) + "/Launcher";
      std::filesystem::copy_file(testsupport::LauncherBinary(), exe);
      std::ofstream(exe, std::ios::binary | std::ios::app) << rows[i].package();
    } catch (const std::exception& e) {
      buildErrors[i] = e.what();
    }
  });

  // A forked client starts as a copy of this process and its peak counts
  // that copy: hand the builders' freed memory back first.
  malloc_trim(0);
  std::fflush(stdout);  // a forked client would write out what is still buffered
  std::vector<corpus::ClientRun> runs(rows.size());
  InParallel(rows.size(), [&](size_t i) {
    if (buildErrors[i].empty()) runs[i] = corpus::RunClient(dir(i) + "/Launcher", dir(i), dir(i) + "/home", 90);
  });

  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const corpus::ClientRun& run = runs[i];
    SCOPED_TRACE(row.name);
    const std::string ending = run.windows ? "windows" : run.exitCode ? "exit " + std::to_string(*run.exitCode) : "-";
    std::printf("%-45s %5.1f s %4ld MB peak  %s\n", row.name, run.seconds, run.peakKb / 1024, ending.c_str());
    ASSERT_EQ(buildErrors[i], "");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_LT(run.peakKb, kPeakLimitKb);
    EXPECT_EQ(run.windows, row.windows) << "window " << run.window << "\n" << run.err;
    if (!row.windows) {
      EXPECT_EQ(run.exitCode, 1) << run.err;
    }
    if (!row.message.empty()) {
      EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
      EXPECT_EQ(run.boxes, std::vector<std::string>{"启动失败"}) << run.err;
    } else {
      EXPECT_TRUE(run.boxes.empty()) << run.err;
    }
  }
}

}  // namespace
