// The update fault matrix: a copy of update_helper, standing in for the
// client, runs one check per row against a misbehaving HTTP server on
// 127.0.0.1, with the download bounds shortened to seconds (--fast-limits).
// Every row: the expected outcome is posted and received (the client goes on
// running), nothing is installed, and nothing is left in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "faultserver.h"
#include "helperrun.h"
#include "testsupport.h"

namespace {

using namespace updatetest;
using Route = FaultServer::Route;
using Names = std::set<std::string>;

// Differs from the outcomes the rows expect, 0, 10009 and 10011, so it cannot be mistaken for one.
constexpr unsigned kInstalled = ~0u;  // no outcome: the hand-over ended the helper
// 64 bits wide because 2 * kGiB, 2147483648, no longer fits a 32-bit int.
constexpr std::int64_t kGiB = 1024 * 1024 * 1024;

// Holds the server, both keys and the builds that the rows combine. m_files keeps the sources and
// m_root the folders the helpers run in, so keys and signatures never show up in a row's listing.
class UpdateFaultMatrix : public ::testing::Test {
 protected:
  // The order matters: a key must exist before it signs, and Sign reads the build from m_files, so
  // app is written before m_goodSig is made. The steps assert, because a missing key or build
  // could make refusal rows pass for the wrong reason.
  void SetUp() override {
    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(m_key.Generate(m_files.path(), "release"));
    ASSERT_TRUE(m_otherKey.Generate(m_files.path(), "other"));
    m_successor = PackedSuccessor(Successor::kStarts, "1.10");
    m_oldBuild = PackedSuccessor(Successor::kStarts, "1.05");
    ASSERT_TRUE(WriteFile(m_files / "app", m_successor));
    ASSERT_TRUE(WriteFile(m_files / "old", m_oldBuild));
    ASSERT_TRUE(WriteFile(m_files / "other", "#!/bin/sh\n# not the release\n"));
    // Genuinely signed as 1.10, but not 1.10 by their own package.
    ASSERT_TRUE(WriteFile(m_files / "mislabelled", PackedSuccessor(Successor::kStarts, "1.00")));
    ASSERT_TRUE(WriteFile(m_files / "unpacked", "#!/bin/sh\n# no package\npwd > started.marker\n"));
    m_goodSig = Sign(m_key, "app", "version:1.10");
    m_helperBytes = ReadFile(UPDATE_HELPER_PATH);
    ASSERT_FALSE(m_helperBytes.empty());
  }

  // The counter gives each signature a file of its own, so app can be signed with several comments
  // and keys without one overwriting another. Returns the signature's text, ready to serve. The
  // check is EXPECT because ASSERT works only in functions returning void.
  std::string Sign(const MinisignKey& key, const std::string& file, const std::string& comment) {
    const std::string sig = m_files / (file + std::to_string(m_signed++) + ".minisig");
    EXPECT_TRUE(key.Sign(m_files / file, false, sig, comment));
    return ReadFile(sig);
  }

  FaultServer m_server;
  TempDir m_files{"update-matrix-files"};
  TempDir m_root{"update-matrix"};
  MinisignKey m_key, m_otherKey;
  std::string m_goodSig;
  std::string m_helperBytes;
  std::string m_successor, m_oldBuild;
  int m_signed = 0;
};

// The table shows the order the client keeps: version file, then signature, then executable. A
// wrong key or a signed version that does not fit the offer stops it before the executable is
// asked for. A signature of other content shows only once the bytes are there, so that row
// requests app and creates it.
TEST_F(UpdateFaultMatrix, NothingUnverifiedIsInstalledAndNothingStays) {
  const Route version = FaultServer::File("1.10\r\n");
  const Route signature = FaultServer::File(m_goodSig);
  const Route exe = FaultServer::File(m_successor);
  const std::string port = std::to_string(m_server.port());
  const std::string key = m_key.publicKey();
  const std::string app = m_files / "app";
  // Files appear in this order, so the set shows how far a check came. beforeExe together with a
  // requested executable means the answer was refused before a file was made for it, as with a 404
  // or an announced 2 GiB.
  const Names none, versionOnly{"version.txt"}, beforeExe{"version.txt", "app.minisig"},
      all{"version.txt", "app.minisig", "app"};

  struct Row {
    const char* fault;
    Route version, signature, exe;
    // In the rows, 0 goes with nothing newer on offer, 10009 with a version file that could not be
    // fetched, and 10011 with a newer version that was offered but not installed.
    unsigned outcome;
    bool exeRequested;
    std::optional<Names> created;  // download files that existed for a while; nullopt: timing decides
    std::string clientVersion = "1.00";
    std::string server = "127.0.0.1";
    int port = 0;                              // 0: the fault server's
    // Optional, so that a row can pass an empty key, which is different from leaving it at the
    // release key.
    std::optional<std::string> updateKey = std::nullopt;  // nullopt: the release key
    // The rows that set it allow 64 MiB of a 1 GiB or endless body: staying below shows that the
    // client hung up instead of reading on.
    std::int64_t versionBodyBelow = 0;  // when set: the server sent less of the version file than this
  };
  // Each row's paths are /<row>/version.txt, /<row>/app, /<row>/app.minisig;
  // a redirect's "@" stands for "/<row>".
  const Row rows[] = {
      {"control: genuine release", version, signature, exe, kInstalled, true, all},
      {"version file begins with a byte-order mark", FaultServer::File("\xEF\xBB\xBF" "1.10\r\n"), signature, exe,
       kInstalled, true, all},
      {"version file 404", FaultServer::Status(404), signature, exe, 10009, false, none},
      {"version file 500", FaultServer::Status(500), signature, exe, 10009, false, none},
      {"version file empty (0.0, not newer)", FaultServer::File(""), signature, exe, 0, false, versionOnly},
      {"version file abc (0.0, not newer)", FaultServer::File("abc\n"), signature, exe, 0, false, versionOnly},
      {"version file a 1 GB line, length announced", {.announced = kGiB, .fill = kGiB}, signature, exe, 10009,
       false, none, "1.00", "127.0.0.1", 0, std::nullopt, 64 * 1024 * 1024},
      {"version file an endless line, no length", {.body = "1", .fill = -1}, signature, exe, 10009, false,
       versionOnly, "1.00", "127.0.0.1", 0, std::nullopt, 64 * 1024 * 1024},
      {"version file trickles 1 byte/s", {.body = "1", .announced = 1000, .trickleMs = 1000}, signature, exe,
       10009, false, versionOnly},
      {"version 99999999999.1, release signed 1.10", FaultServer::File("99999999999.1\n"), signature, exe, 10011,
       false, beforeExe},
      {"version 99999999999.1, signed version:99999999999.1", FaultServer::File("99999999999.1\n"),
       FaultServer::File(Sign(m_key, "app", "version:99999999999.1")), exe, 10011, false, beforeExe},
      {"executable 404", version, signature, FaultServer::Status(404), 10011, true, beforeExe},
      {"connection reset mid-download", version, signature,
       {.body = std::string(4096, '#'), .announced = 100000, .reset = true}, 10011, true, std::nullopt},
      {"Content-Length larger than the body", version, signature,
       {.body = m_successor, .announced = static_cast<std::int64_t>(m_successor.size()) + 1000}, 10011, true, all},
      {"executable trickles 1 byte/s (stall bound)", version, signature,
       {.body = "#", .announced = 500000, .trickleMs = 1000}, 10011, true, all},
      {"executable never ends, 10 KB/s (total bound)", version, signature,
       {.body = "#", .trickleMs = 100, .trickleBytes = 1000}, 10011, true, all},
      {"executable endless at full speed (size cap)", version, signature, {.body = "#", .fill = -1}, 10011, true,
       all},
      {"executable larger than the cap announced", version, signature, {.announced = 2 * kGiB, .fill = 2 * kGiB},
       10011, true, beforeExe},
      {"redirect loop", version, signature, FaultServer::Redirect("@/app"), 10011, true, beforeExe},
      {"redirect to file: of the genuine release", version, signature, FaultServer::Redirect("file://" + app),
       10011, true, beforeExe},
      {"redirect to ftp:", version, signature, FaultServer::Redirect("ftp://127.0.0.1:" + port + "@/app"), 10011,
       true, beforeExe},
      {"signature missing", version, FaultServer::Status(404), exe, 10011, false, versionOnly},
      {"signature of another file", version, FaultServer::File(Sign(m_key, "other", "version:1.10")), exe, 10011,
       true, all},
      {"signature made with the wrong key", version, FaultServer::File(Sign(m_otherKey, "app", "version:1.10")),
       exe, 10011, false, beforeExe},
      {"trusted comment altered to the offered version", FaultServer::File("1.20\n"),
       FaultServer::File(ReplaceLine(m_goodSig, 2, "trusted comment: version:1.20")), exe, 10011, false, beforeExe},
      {"trusted comment names no version", version, FaultServer::File(Sign(m_key, "app", "")), exe, 10011, false,
       beforeExe},
      {"signature of 20 MB",
       version,
       {.body = m_goodSig, .announced = static_cast<std::int64_t>(m_goodSig.size()) + 20000000, .fill = 20000000},
       exe, 10011, false, versionOnly},
      {"build configured 1.00, signed and offered as 1.10", version,
       FaultServer::File(Sign(m_key, "mislabelled", "version:1.10")),
       FaultServer::File(ReadFile(m_files / "mislabelled")), 10011, true, all},
      {"build without a package, signed and offered as 1.10", version,
       FaultServer::File(Sign(m_key, "unpacked", "version:1.10")), FaultServer::File(ReadFile(m_files / "unpacked")),
       10011, true, all},
      {"replay: genuine 1.05 offered as 9.99 to 1.10", FaultServer::File("9.99\n"),
       FaultServer::File(Sign(m_key, "old", "version:1.05")), FaultServer::File(m_oldBuild), 10011, false,
       beforeExe, "1.10"},
      {"downgrade: genuine 1.05 offered as 1.05 to 1.10", FaultServer::File("1.05\n"),
       FaultServer::File(Sign(m_key, "old", "version:1.05")), FaultServer::File(m_oldBuild), 0, false, versionOnly,
       "1.10"},
      {"same version", version, signature, exe, 0, false, versionOnly, "1.10"},
      {"connection refused", version, signature, exe, 10009, false, none, "1.00", "127.0.0.1", FreePort()},
      {"no server", version, signature, exe, 10009, false, none, "1.00", ""},
      {"no key (nothing could verify, nothing fetched)", version, signature, exe, 10011, false, versionOnly, "1.00",
       "127.0.0.1", 0, ""},
  };

  int n = 0;
  // A copy, since the redirect targets are filled in below and the table is const.
  for (Row row : rows) {
    SCOPED_TRACE(row.fault);
    const std::string prefix = "/r" + std::to_string(n);
    // In row 18, the redirect loop, @/app becomes /r18/app, the very path that serves the
    // redirect. This has to happen before Set hands the routes to the server.
    for (Route* r : {&row.version, &row.signature, &row.exe}) {
      if (!r->location.empty() && r->location.find('@') != std::string::npos) {
        r->location.replace(r->location.find('@'), 1, prefix);
      }
    }
    m_server.Set(prefix + "/version.txt", row.version);
    m_server.Set(prefix + "/app.minisig", row.signature);
    m_server.Set(prefix + "/app", row.exe);
    // n moves on only here, after the prefix took it, so /r18 and folder row18 belong to the same
    // row.
    const std::string folder = m_root / ("row" + std::to_string(n++));
    ASSERT_TRUE(MakeDirs(folder));
    // The helper plays the installed client, so its own file is what an install replaces.
    ASSERT_TRUE(WriteFile(folder + "/Launcher", m_helperBytes));
    ASSERT_EQ(chmod((folder + "/Launcher").c_str(), 0755), 0);

    // The output file lies beside the folder, not in it, or the listing at the end would find it.
    const HelperRun run = RunHelper(
        folder + "/Launcher", folder,
        {row.clientVersion, row.server, std::to_string(row.port ? row.port : m_server.port()), prefix + "/version.txt",
         prefix + "/app", row.updateKey.value_or(key), "--fast-limits"},
        folder + ".out");
    std::printf("[ fault    ] %-55s %5.1f s  %s", row.fault, run.seconds,
                run.output.empty() ? "installed\n" : run.output.c_str());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(m_server.Requests(prefix + "/app") > 0, row.exeRequested);
    if (row.versionBodyBelow > 0) {
      EXPECT_LT(m_server.BodySent(prefix + "/version.txt"), row.versionBodyBelow);
    }
    std::string tick;
    const Names created = DownloadNames(run.created, tick);
    // Where timing decides, the row only requires that nothing beyond the three known names
    // appeared. std::includes needs sorted ranges, which a std::set gives.
    if (row.created) {
      EXPECT_EQ(created, *row.created);
    } else {
      EXPECT_TRUE(std::includes(all.begin(), all.end(), created.begin(), created.end()));
    }

    // A successful install ends the helper before it prints an outcome, so silence is expected and
    // the successor's started.marker is the proof that it runs. The checks after the continue
    // expect an untouched folder and cannot hold here.
    if (row.outcome == kInstalled) {
      EXPECT_EQ(run.output, "");
      EXPECT_TRUE(WaitForFile(folder + "/started.marker", 30));
      // Compared inside EXPECT_TRUE so that a mismatch does not print two whole executables.
      EXPECT_TRUE(ReadFile(folder + "/Launcher") == m_successor) << "not the successor";
      continue;
    }
    EXPECT_EQ(run.output, Outcome(row.outcome));
    EXPECT_EQ(ReadFile(folder + "/Launcher"), m_helperBytes);
    // Exactly one name: a leftover download or a started.marker from a refused build would fail
    // the row.
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"Launcher"});
  }
}

}  // namespace
