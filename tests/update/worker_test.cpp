// The update worker end to end: a copy of update_helper, standing in for the
// client, runs one check against nginx on 127.0.0.1 in its own folder. The
// hand-over really ends the helper and starts the downloaded successor. The
// faults are in fault_matrix_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "faultserver.h"
#include "helperrun.h"
#include "platform/message.h"
#include "testsupport.h"
#include "update/updatetask.h"

namespace {

using namespace updatetest;

// Records its open descriptors, then where it was started.
constexpr char kFdRecordingSuccessor[] =
    "#!/bin/sh\n# the new version\nls -l /proc/$$/fd > open-fds.txt\npwd > started.marker\n";

class UpdateWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.Start()) << ReadFile(m_server.errorLog());
    const std::string www = m_server.www();
    ASSERT_TRUE(MakeDirs(www + "/v") && MakeDirs(www + "/files"));
    ASSERT_TRUE(m_key.Generate(m_keys.path(), "release"));

    ASSERT_TRUE(WriteFile(www + "/v/newer.txt", "1.10\r\n"));
    for (const char* name : {"app", "legacy"}) ASSERT_TRUE(WriteFile(www + "/files/" + name, kFdRecordingSuccessor));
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
  EXPECT_EQ(ReadFile(folder + "/" + exeName), kFdRecordingSuccessor);
  EXPECT_EQ(ReadFile(folder + "/Launcher_back_up.exe"), m_helperBytes);
  struct stat info{};
  ASSERT_EQ(stat((folder + "/" + exeName).c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  EXPECT_EQ(ListDir(folder), (std::vector<std::string>{exeName, "Launcher_back_up.exe", "Launcher_update.bat",
                                                       "open-fds.txt", "started.marker"}));
  // The old process's own descriptors did not reach the new version.
  const std::string fds = ReadFile(folder + "/open-fds.txt");
  EXPECT_NE(fds.find(" 0 -> /dev/null"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("Launcher_back_up.exe"), std::string::npos) << fds;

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

// The script that a real hand-over left behind, run again by hand for a
// further version: it holds back while the process it names is alive.
TEST_F(UpdateWorkerTest, ScriptWaitsForOldProcess) {
  const std::string folder = m_root / "app";
  Install(folder, "Launcher");
  HelperRun run = RunHelper(folder + "/Launcher", folder, Args("1.00", "/v/newer.txt", "/files/app"),
                            m_root / "out.txt");
  ASSERT_TRUE(WaitForFile(folder + "/started.marker", 30));
  ASSERT_EQ(unlink((folder + "/started.marker").c_str()), 0);
  const std::string next = "#!/bin/sh\n# the version after\npwd > started.marker\n";
  ASSERT_TRUE(WriteFile(folder + "/next", next));

  pid_t old = StartCommand({"/bin/sleep", "60"});
  ASSERT_GT(old, 0);
  pid_t script = StartCommand({"/bin/sh", folder + "/Launcher_update.bat", std::to_string(old), folder + "/Launcher",
                               folder + "/Launcher_back_up.exe", folder + "/next", folder});
  ASSERT_GT(script, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ReadFile(folder + "/Launcher"), kFdRecordingSuccessor);
  EXPECT_EQ(ReadFile(folder + "/next"), next);
  EXPECT_FALSE(Exists(folder + "/started.marker"));

  kill(old, SIGTERM);
  waitpid(old, nullptr, 0);
  int status = 0;
  waitpid(script, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(folder + "/started.marker"), folder + "\n");
  EXPECT_EQ(ReadFile(folder + "/Launcher"), next);
  EXPECT_EQ(ReadFile(folder + "/Launcher_back_up.exe"), kFdRecordingSuccessor);
  EXPECT_FALSE(Exists(folder + "/next"));
}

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
// waits for the worker: the destructor returns, the connection is closed and
// the partial file is gone. The stall limit is lowered below the trickle, so
// without the cancel the download would go on to its 60 s bound.
TEST(UpdateTaskLifetimeTest, DestroyingTheTaskStopsItsWorker) {
  FaultServer server;
  ASSERT_TRUE(server.Start());
  server.Set("/v/version.txt", {.announced = 60000, .trickleMs = 100});
  TempDir folder{"update-cancel"};
  const std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  fw::HWND window = fw::RegisterWindowHandle([](fw::UINT, fw::WPARAM, fw::LPARAM) {});
  auto task = std::make_unique<UpdateTask>(window, "1.00", "127.0.0.1", server.port(), "/v/version.txt",
                                           "/files/app", "");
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
  fw::UnregisterWindowHandle(window);
}
