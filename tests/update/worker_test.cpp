// The update worker end to end: a copy of update_helper, standing in for the
// client, runs one check against nginx on 127.0.0.1 in its own folder. The
// hand-over really ends the helper and starts the downloaded successor. The
// faults are in fault_matrix_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "faultserver.h"
#include "helperrun.h"
#include "testsupport.h"
#include "update/updatetask.h"

namespace {

using namespace updatetest;

class UpdateWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.Start()) << ReadFile(m_server.errorLog());
    const std::string www = m_server.www();
    ASSERT_TRUE(MakeDirs(www + "/v") && MakeDirs(www + "/files"));
    ASSERT_TRUE(m_key.Generate(m_keys.path(), "release"));

    ASSERT_TRUE(WriteFile(www + "/v/newer.txt", "1.10\r\n"));
    // Removes the back-up, then records its open descriptors and where it was started.
    m_successor = PackedSuccessor(Successor::kStarts, "1.10");
    for (const char* name : {"app", "legacy"}) ASSERT_TRUE(WriteFile(www + "/files/" + name, m_successor));
    ASSERT_TRUE(m_key.Sign(www + "/files/app", false, "", "version:1.10"));
    ASSERT_TRUE(m_key.Sign(www + "/files/legacy", true, "", "version:1.10"));

    m_helperBytes = ReadFile(UPDATE_HELPER_PATH);
    ASSERT_FALSE(m_helperBytes.empty());
  }

  // Puts a copy of the helper at `folder`/`name`, as an installed client.
  void Install(const std::string& folder, const std::string& name) {
    ASSERT_TRUE(MakeDirs(folder));
    ASSERT_TRUE(WriteFile(folder + "/" + name, m_helperBytes));
    ASSERT_EQ(chmod((folder + "/" + name).c_str(), 0755), 0);
  }

  std::vector<std::string> Args(const std::string& version, const std::string& versionUrl,
                                const std::string& exeUrl) const {
    return {version, "127.0.0.1", std::to_string(m_server.port()), versionUrl, exeUrl, m_key.publicKey()};
  }

  NginxServer m_server;
  TempDir m_keys{"update-keys"};
  TempDir m_root{"update-run"};
  MinisignKey m_key;
  std::string m_helperBytes;
  std::string m_successor;
};

struct HandOverCase {
  const char* name;
  const char* exeUrl;  // signed prehashed, or legacy
  const char* downloadName;
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class UpdateHandOverTest : public UpdateWorkerTest, public ::testing::WithParamInterface<HandOverCase> {};

// The client in a folder whose path is full of shell syntax, under a name the
// user gave it, is replaced by its signed successor, which then runs.
TEST_P(UpdateHandOverTest, SuccessorReplacesAndStarts) {
  const std::string folder = m_root / "my games/up date 'q' \"dq\" $(touch injected) `touch injected2`; x";
  const std::string exeName = "Game client";
  Install(folder, exeName);

  HelperRun run = RunHelper(folder + "/" + exeName, folder, Args("1.00", "/v/newer.txt", GetParam().exeUrl),
                            m_root / "out.txt");
  // The worker ended the process itself: no outcome was posted.
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "");
  ASSERT_TRUE(WaitForFile(folder + "/started.marker", 30)) << "successor did not start";

  EXPECT_EQ(ReadFile(folder + "/started.marker"), folder + "\n");  // started in its own folder
  EXPECT_TRUE(ReadFile(folder + "/" + exeName) == m_successor) << "not the successor";
  // Its start-up removed the back-up and the script; nothing was taken back.
  EXPECT_EQ(ListDir(folder), (std::vector<std::string>{exeName, "handover-script.sh", "open-fds.txt", "started.marker"}));
  // The old process's own descriptors did not reach the new version.
  const std::string fds = ReadFile(folder + "/open-fds.txt");
  EXPECT_NE(fds.find("0 -> /dev/null\n"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("Launcher"), std::string::npos) << fds;

  // Both downloads and the signature file carried one tick.
  std::string tick;
  const std::string download = GetParam().downloadName;
  EXPECT_EQ(DownloadNames(run.created, tick), (std::set<std::string>{"newer.txt", download, download + ".minisig"}));
  EXPECT_TRUE(run.created.count("Launcher_update.bat"));

  // No part of the path was ever taken as shell syntax.
  for (const std::string& path : ListTree(m_root.path())) {
    std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_TRUE(name != "injected" && name != "injected2") << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Signatures, UpdateHandOverTest,
                         ::testing::Values(HandOverCase{"Prehashed", "/moved/files/app", "app"},
                                           HandOverCase{"Legacy", "/files/legacy", "legacy"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The script of a real hand-over, run again by hand for a further version:
// it holds back while the process it names is alive, then renames the old
// version to the back-up and starts the new one, which removes the back-up
// and is left running.
TEST_F(UpdateWorkerTest, ScriptWaitsForOldProcess) {
  const std::string folder = m_root / "app";
  Install(folder, "Launcher");
  HelperRun run = RunHelper(folder + "/Launcher", folder, Args("1.00", "/v/newer.txt", "/files/app"),
                            m_root / "out.txt");
  ASSERT_TRUE(WaitForFile(folder + "/started.marker", 30));
  ASSERT_EQ(unlink((folder + "/started.marker").c_str()), 0);
  const std::string script = folder + "/handover-script.sh";
  ASSERT_TRUE(Exists(script));
  const std::string next =
      "#!/bin/sh\n# the version after\ncp Launcher_back_up.exe seen-back-up\nrm Launcher_back_up.exe\n"
      "pwd > started.marker\n";
  ASSERT_TRUE(WriteFile(folder + "/next", next));
  ASSERT_EQ(chmod((folder + "/next").c_str(), 0755), 0);  // the worker gives a download its mode

  pid_t old = StartCommand({"/bin/sleep", "60"});
  ASSERT_GT(old, 0);
  pid_t handOver = StartCommand({"/bin/sh", script, std::to_string(old), folder + "/Launcher",
                                 folder + "/Launcher_back_up.exe", folder + "/next", folder,
                                 folder + "/Launcher_refused_update.txt", "1.20", "5"});
  ASSERT_GT(handOver, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(ReadFile(folder + "/Launcher") == m_successor);
  EXPECT_EQ(ReadFile(folder + "/next"), next);
  EXPECT_FALSE(Exists(folder + "/started.marker"));

  kill(old, SIGTERM);
  waitpid(old, nullptr, 0);
  int status = 0;
  waitpid(handOver, &status, 0);  // the script became the new version
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(folder + "/started.marker"), folder + "\n");
  EXPECT_EQ(ReadFile(folder + "/Launcher"), next);
  EXPECT_TRUE(ReadFile(folder + "/seen-back-up") == m_successor) << "the back-up is not the version before";
  // The new version got through: nothing taken back, nothing refused.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadFile(folder + "/Launcher"), next);
  EXPECT_EQ(ListDir(folder), (std::vector<std::string>{"Launcher", "handover-script.sh", "open-fds.txt",
                                                       "seen-back-up", "started.marker"}));
}

// The new version gets exactly the old one's permission bits, whatever the
// umask gave the download.
TEST_F(UpdateWorkerTest, SuccessorKeepsTheExecutablesMode) {
  const struct {
    mode_t mode, umask;
  } cases[] = {{0700, 022}, {0750, 0}, {0755, 077}, {0500, 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.mode << ", umask " << c.umask);
    const std::string folder = m_root / ("mode" + std::to_string(n++));
    Install(folder, "Launcher");
    ASSERT_EQ(chmod((folder + "/Launcher").c_str(), c.mode), 0);
    const mode_t previous = umask(c.umask);
    RunHelper(folder + "/Launcher", folder, Args("1.00", "/v/newer.txt", "/files/app"), folder + ".out");
    umask(previous);
    ASSERT_TRUE(WaitForFile(folder + "/started.marker", 30));
    EXPECT_TRUE(ReadFile(folder + "/Launcher") == m_successor) << "not the successor";
    struct stat info{};
    ASSERT_EQ(stat((folder + "/Launcher").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode) << std::oct << (info.st_mode & 07777);
  }
}

struct RollbackCase {
  const char* name;
  Successor build;
};

void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class UpdateRollbackTest : public UpdateWorkerTest, public ::testing::WithParamInterface<RollbackCase> {};

// A genuinely signed newer version that does not get through its start-up
// (it crashes, or hangs past the bound, 2 s here) is taken back: the old
// version is put back and started, and it refuses that version from then on
// instead of fetching and installing it again at every start.
TEST_P(UpdateRollbackTest, OldVersionIsBackAndRefusesTheVersionThatDidNotStart) {
  ASSERT_TRUE(WriteFile(m_server.www() + "/files/bad", PackedSuccessor(GetParam().build, "1.10")));
  ASSERT_TRUE(m_key.Sign(m_server.www() + "/files/bad", false, "", "version:1.10"));
  const std::string folder = m_root / "app";
  Install(folder, "Launcher");
  ASSERT_EQ(chmod((folder + "/Launcher").c_str(), 0750), 0);
  std::vector<std::string> args = Args("1.00", "/v/newer.txt", "/files/bad");
  args.push_back("--fast-limits");
  std::string lines;
  for (const std::string& arg : args) lines += arg + "\n";
  ASSERT_TRUE(WriteFile(folder + "/helper-args.txt", lines));  // what the restarted helper runs with

  const std::string out = m_root / "out.txt";
  HelperRun run = RunHelper(folder + "/Launcher", folder, args, out);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "");  // handed over

  // The restarted old version writes to the same output.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadFile(out).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ReadFile(out), Outcome(10011)) << "the old version did not come back";
  EXPECT_TRUE(ReadFile(folder + "/Launcher") == m_helperBytes) << "not the old version";
  struct stat info{};
  ASSERT_EQ(stat((folder + "/Launcher").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(ReadFile(folder + "/Launcher_refused_update.txt"), "1.10\n");
  std::vector<std::string> expected{"Launcher", "Launcher_refused_update.txt", "helper-args.txt"};
  if (GetParam().build == Successor::kHangs) expected.push_back("hung.pid");
  EXPECT_EQ(ListDir(folder), expected);
  // Fetched once: the refusal came before any download of it.
  const std::string log = ReadFile(m_server.accessLog());
  size_t fetched = 0;
  for (size_t at = log.find("GET /files/bad "); at != std::string::npos; at = log.find("GET /files/bad ", at + 1)) {
    ++fetched;
  }
  EXPECT_EQ(fetched, 1u) << log;

  if (GetParam().build == Successor::kHangs) {
    // The hung version was stopped: gone, or ended and not yet reaped.
    const std::string pid = ReadFile(folder + "/hung.pid");
    ASSERT_FALSE(pid.empty());
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    EXPECT_TRUE(stat.empty() || stat.substr(stat.rfind(") ") + 2, 1) == "Z") << stat;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, UpdateRollbackTest,
                         ::testing::Values(RollbackCase{"CrashesAtStart", Successor::kCrashes},
                                           RollbackCase{"HangsBeforeStartUp", Successor::kHangs}),
                         [](const auto& param) { return std::string(param.param.name); });

// The verified download is removed too: nothing would ever install it.
TEST_F(UpdateWorkerTest, ScriptNotCreatableLeavesNothing) {
  const std::string folder = m_root / "app";
  Install(folder, "Launcher");
  // A folder of the script's name: not even root can write the script there.
  ASSERT_TRUE(MakeDirs(folder + "/Launcher_update.bat"));

  HelperRun run = RunHelper(folder + "/Launcher", folder, Args("1.00", "/v/newer.txt", "/files/app"),
                            m_root / "out.txt");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, Outcome(10013));

  std::string tick;
  EXPECT_EQ(DownloadNames(run.created, tick), (std::set<std::string>{"newer.txt", "app", "app.minisig"}));
  EXPECT_EQ(ListDir(folder), (std::vector<std::string>{"Launcher", "Launcher_update.bat"}));
  EXPECT_EQ(ReadFile(folder + "/Launcher"), m_helperBytes);
}

TEST_F(UpdateWorkerTest, RefusedOutsideExecutableFolder) {
  const std::string bin = m_root / "bin";
  const std::string work = m_root / "work";
  Install(bin, "Launcher");
  ASSERT_TRUE(MakeDirs(work));

  HelperRun run = RunHelper(bin + "/Launcher", work, Args("1.00", "/v/newer.txt", "/files/app"), m_root / "out.txt");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, Outcome(10013));
  EXPECT_EQ(ListDir(work), std::vector<std::string>{});
  EXPECT_EQ(ListDir(bin), std::vector<std::string>{"Launcher"});
  // The version was checked, the executable never requested.
  std::string log = ReadFile(m_server.accessLog());
  EXPECT_NE(log.find("GET /v/newer.txt 200"), std::string::npos) << log;
  EXPECT_EQ(log.find("/files/app"), std::string::npos) << log;
}

}  // namespace

// Destroying a task whose worker is mid-download cancels the download and
// waits for the worker: the destructor returns, the connection is closed,
// the partial file is gone and the outcome has reached the callback, once.
// The stall limit is lowered below the trickle, so without the cancel the
// download would go on to its 60 s bound.
TEST(UpdateTaskLifetimeTest, DestroyingTheTaskStopsItsWorker) {
  FaultServer server;
  ASSERT_TRUE(server.Start());
  server.Set("/v/version.txt", {.announced = 60000, .trickleMs = 100});
  TempDir folder{"update-cancel"};
  const std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  std::atomic<int> received{0};
  std::atomic<unsigned> outcome{~0u};
  auto task = std::make_unique<UpdateTask>(
      [&](UpdateOutcome o) {
        outcome = o;
        ++received;
      },
      "1.00", "127.0.0.1", server.port(), "/v/version.txt", "/files/app", "");
  std::filesystem::current_path(previous);
  task->limits.file.lowSpeedBytes = 1;
  ASSERT_TRUE(task->Start());
  // The partial version file appears with the first byte.
  for (int i = 0; i < 500 && ListDir(folder.path()).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ListDir(folder.path()).size(), 1u) << "the download never started";
  task.reset();
  for (int i = 0; i < 500 && server.Busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(server.Busy());
  EXPECT_TRUE(ListDir(folder.path()).empty());
  EXPECT_EQ(received, 1);
  EXPECT_EQ(outcome, UPDATE_VERSION_FAILED);
}
