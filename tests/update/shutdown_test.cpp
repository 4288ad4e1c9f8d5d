// The client ending while an update download runs. Closed normally, it stops
// the worker and removes the partial download before the process is gone;
// killed, it leaves the partial download, which the next start removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "faultserver.h"
#include "helperrun.h"
#include "testsupport.h"
#include "update/leftovers.h"

namespace {

using namespace updatetest;

class UpdateShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(m_key.Generate(m_files.path(), "release"));
    ASSERT_TRUE(WriteFile(m_files / "app", "#!/bin/sh\n"));
    ASSERT_TRUE(m_key.Sign(m_files / "app", false, "", "version:1.10"));
    m_server.Set("/version.txt", FaultServer::File("1.10\n"));
    m_server.Set("/app.minisig", FaultServer::File(ReadFile(m_files / "app.minisig")));
    // Fast enough for the production stall limit to take 30 s to give up.
    m_server.Set("/app", {.body = "#", .announced = 100000000, .trickleMs = 100});
    ASSERT_TRUE(MakeDirs(m_folder.path()));
    ASSERT_TRUE(WriteFile(m_folder / "Launcher", ReadFile(UPDATE_HELPER_PATH)));
    ASSERT_EQ(chmod((m_folder / "Launcher").c_str(), 0755), 0);
  }

  // Starts the client with the production limits; returns once its partial
  // executable download is in the folder.
  pid_t StartDownloading(int& stdinWrite) {
    const pid_t pid = StartHelper(m_folder / "Launcher", m_folder.path(),
                                  {"1.00", "127.0.0.1", std::to_string(m_server.port()), "/version.txt", "/app",
                                   m_key.publicKey(), "--exit-on-input"},
                                  m_files / "out.txt", stdinWrite);
    EXPECT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && PartialDownloads().empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(PartialDownloads().size(), 1u) << "the executable download never started";
    return pid;
  }

  std::vector<std::string> PartialDownloads() const {
    std::vector<std::string> names;
    for (const std::string& name : ListDir(m_folder.path())) {
      if (name.rfind(kDownloadPrefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) {
        names.push_back(name);
      }
    }
    return names;
  }

  FaultServer m_server;
  TempDir m_files{"update-shutdown"};
  TempDir m_folder{"update-shutdown-client"};
  MinisignKey m_key;
};

// Under the sanitizer build a report at exit turns the exit status into 86.
TEST_F(UpdateShutdownTest, ClosingMidDownloadEndsCleanlyAndLeavesNothing) {
  int input = -1;
  const pid_t pid = StartDownloading(input);
  ASSERT_GT(pid, 0);
  close(input);  // the user closes the client

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the client did not end while its download ran";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ListDir(m_folder.path()), std::vector<std::string>{"Launcher"});
  // The worker hung up rather than leaving the connection to the kernel later.
  for (int i = 0; i < 250 && m_server.Busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(m_server.Busy());
}

// A kill leaves no chance to clean up; the next start removes the partial
// download by its name, and nothing that is not the update's.
TEST_F(UpdateShutdownTest, KilledMidDownloadIsRemovedAtTheNextStart) {
  int input = -1;
  const pid_t pid = StartDownloading(input);
  ASSERT_GT(pid, 0);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(input);
  ASSERT_EQ(PartialDownloads().size(), 1u);

  // Beside it: what start-up must leave alone.
  TempDir outside{"update-shutdown-outside"};
  ASSERT_TRUE(WriteFile(outside / "target", "kept"));
  ASSERT_EQ(symlink((outside / "target").c_str(), (m_folder / "Launcher_download.1.link").c_str()), 0);
  ASSERT_TRUE(MakeDirs(m_folder / "Launcher_download.folder"));
  ASSERT_TRUE(WriteFile(m_folder / "12345app", "a name like an old download"));
  ASSERT_TRUE(WriteFile(m_folder / "Launcher_update.bat", "script"));
  ASSERT_TRUE(WriteFile(m_folder / "Launcher_back_up.exe", "old"));

  RemoveUpdateLeftovers(m_folder.path());
  EXPECT_EQ(ListDir(m_folder.path()), (std::vector<std::string>{"12345app", "Launcher", "Launcher_download.folder"}));
  EXPECT_EQ(ReadFile(outside / "target"), "kept");
}

}  // namespace
