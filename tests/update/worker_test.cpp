// The update worker end to end: a copy of update_helper, standing in for the
// client, runs one check against nginx on 127.0.0.1 in its own folder. The
// hand-over really ends the helper and starts the downloaded successor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "platform/message.h"
#include "testsupport.h"
#include "update/updatetask.h"

extern char** environ;

namespace {

using namespace updatetest;

// Records its open descriptors, then where it was started.
constexpr char kSuccessor[] =
    "#!/bin/sh\n# the new version\nls -l /proc/$$/fd > open-fds.txt\npwd > started.marker\n";

struct HelperRun {
  int exitStatus = -1;
  std::string output;
  std::set<std::string> created;  // names created in the working folder meanwhile
};

// Runs the helper at `exe` in `cwd` with standard output into `outPath`, and
// records which files appear in `cwd` while it runs.
HelperRun RunHelper(const std::string& exe, const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& outPath) {
  HelperRun run;
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, cwd.c_str(), IN_CREATE);

  std::vector<std::string> argvText = {exe};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Loopback only: no proxy from the environment.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    std::string name(*e, std::strcspn(*e, "="));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("proxy") == std::string::npos) env.push_back(*e);
  }
  env.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }

  auto drain = [&] {
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(watch, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->len > 0) run.created.insert(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
  };
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    drain();
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "helper did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  drain();
  close(watch);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadFile(outPath);
  return run;
}

std::string Outcome(unsigned n) { return "outcome=" + std::to_string(n) + " task=1 lparam=0\n"; }

// Splits the tick-prefixed names among `names` into their shared prefix and
// the rest; fails the test when they do not all share one.
std::set<std::string> TickNames(const std::set<std::string>& names, std::string& prefix) {
  static const std::regex tickName("(-?[0-9]+)(.*)");
  std::set<std::string> rest;
  prefix.clear();
  for (const std::string& name : names) {
    std::smatch m;
    if (!std::regex_match(name, m, tickName)) continue;
    if (prefix.empty()) prefix = m[1];
    EXPECT_EQ(m[1], prefix) << name;
    rest.insert(m[2]);
  }
  return rest;
}

bool WaitForFile(const std::string& path, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class UpdateWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.Start()) << ReadFile(m_server.errorLog());
    const std::string www = m_server.www();
    ASSERT_TRUE(MakeDirs(www + "/v") && MakeDirs(www + "/files"));
    ASSERT_TRUE(m_key.Generate(m_keys.path(), "release"));
    ASSERT_TRUE(m_otherKey.Generate(m_keys.path(), "other"));

    ASSERT_TRUE(WriteFile(www + "/v/same.txt", "1.00\r\n"));
    ASSERT_TRUE(WriteFile(www + "/v/newer.txt", "1.10\r\n"));
    for (const char* name : {"app", "legacy", "unsigned", "tampered", "otherkey"}) {
      ASSERT_TRUE(WriteFile(www + "/files/" + name, kSuccessor));
    }
    ASSERT_TRUE(m_key.Sign(www + "/files/app", false));
    ASSERT_TRUE(m_key.Sign(www + "/files/legacy", true));
    ASSERT_TRUE(m_key.Sign(www + "/files/tampered", false));
    ASSERT_TRUE(WriteFile(www + "/files/tampered", std::string(kSuccessor) + "echo tampered\n"));
    ASSERT_TRUE(m_otherKey.Sign(www + "/files/otherkey", false));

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
  MinisignKey m_otherKey;
  std::string m_helperBytes;
};

// Every outcome other than the hand-over: posted to the window with the task,
// and nothing left in the folder. `created` lists the tick-named files that
// existed for a while: a refused answer never gets a file, not even briefly.
TEST_F(UpdateWorkerTest, OutcomesLeaveNothingBehind) {
  using Names = std::set<std::string>;
  const std::string port = std::to_string(m_server.port());
  const std::string refused = std::to_string(FreePort());
  const std::string key = m_key.publicKey();
  const struct {
    const char* name;
    std::string version, server, port, versionUrl, exeUrl, key;
    unsigned outcome;
    Names created;
  } cases[] = {
      {"equal version", "1.00", "127.0.0.1", port, "/v/same.txt", "/files/app", key, 0, {"same.txt"}},
      {"server older", "1.20", "127.0.0.1", port, "/v/newer.txt", "/files/app", key, 0, {"newer.txt"}},
      {"version file missing", "1.00", "127.0.0.1", port, "/v/none.txt", "/files/app", key, 10009, {}},
      {"connection refused", "1.00", "127.0.0.1", refused, "/v/newer.txt", "/files/app", key, 10009, {}},
      {"no server", "1.00", "", port, "/v/newer.txt", "/files/app", key, 10009, {}},
      {"executable missing", "1.00", "127.0.0.1", port, "/v/newer.txt", "/files/none", key, 10011, {"newer.txt"}},
      {"signature missing", "1.00", "127.0.0.1", port, "/v/newer.txt", "/files/unsigned", key, 10011,
       {"newer.txt", "unsigned"}},
      {"changed after signing", "1.00", "127.0.0.1", port, "/v/newer.txt", "/files/tampered", key, 10011,
       {"newer.txt", "tampered", "tampered.minisig"}},
      {"signed by another key", "1.00", "127.0.0.1", port, "/v/newer.txt", "/files/otherkey", key, 10011,
       {"newer.txt", "otherkey", "otherkey.minisig"}},
      // Nothing could be installed without a key, so nothing is downloaded.
      {"no key", "1.00", "127.0.0.1", port, "/v/newer.txt", "/files/app", "", 10011, {"newer.txt"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = m_root / ("case" + std::to_string(n++));
    Install(folder, "Launcher");
    HelperRun run = RunHelper(folder + "/Launcher", folder,
                              {c.version, c.server, c.port, c.versionUrl, c.exeUrl, c.key}, folder + ".out");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, Outcome(c.outcome));
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"Launcher"});
    std::string tick;
    EXPECT_EQ(TickNames(run.created, tick), c.created);
  }
}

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
  EXPECT_EQ(ReadFile(folder + "/" + exeName), kSuccessor);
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

  // Both downloads and the signature file carried one tick prefix.
  std::string tick;
  const std::string download = GetParam().downloadName;
  EXPECT_EQ(TickNames(run.created, tick), (std::set<std::string>{"newer.txt", download, download + ".minisig"}));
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
  EXPECT_EQ(ReadFile(folder + "/Launcher"), kSuccessor);
  EXPECT_EQ(ReadFile(folder + "/next"), next);
  EXPECT_FALSE(Exists(folder + "/started.marker"));

  kill(old, SIGTERM);
  waitpid(old, nullptr, 0);
  int status = 0;
  waitpid(script, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(folder + "/started.marker"), folder + "\n");
  EXPECT_EQ(ReadFile(folder + "/Launcher"), next);
  EXPECT_EQ(ReadFile(folder + "/Launcher_back_up.exe"), kSuccessor);
  EXPECT_FALSE(Exists(folder + "/next"));
}

TEST_F(UpdateWorkerTest, ScriptNotCreatableKeepsDownload) {
  const std::string folder = m_root / "app";
  Install(folder, "Launcher");
  // A folder of the script's name: not even root can write the script there.
  ASSERT_TRUE(MakeDirs(folder + "/Launcher_update.bat"));

  HelperRun run = RunHelper(folder + "/Launcher", folder, Args("1.00", "/v/newer.txt", "/files/app"),
                            m_root / "out.txt");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, Outcome(10013));

  std::string tick;
  EXPECT_EQ(TickNames(run.created, tick), (std::set<std::string>{"newer.txt", "app", "app.minisig"}));
  EXPECT_EQ(ListDir(folder), (std::vector<std::string>{tick + "app", "Launcher", "Launcher_update.bat"}));
  EXPECT_EQ(ReadFile(folder + "/" + tick + "app"), kSuccessor);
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

namespace {

// An HTTP server on 127.0.0.1 that announces a huge body and sends one byte
// of it every 100 ms for as long as the client listens: fast enough for the
// loader's stall limit, so only a cancel ends the download.
class TricklingServer {
 public:
  TricklingServer() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(m_listener, 1) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~TricklingServer() {
    shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_listener);
  }
  int port() const { return m_port; }
  std::atomic<bool> sending{false};  // a client is connected and being fed
  std::atomic<bool> clientLeft{false};

 private:
  void Serve() {
    const int client = accept(m_listener, nullptr, nullptr);
    if (client < 0) return;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n";
    bool ok = send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    while (ok) {
      sending = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ok = send(client, "x", 1, MSG_NOSIGNAL) > 0;
    }
    clientLeft = true;
    close(client);
  }
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
};

}  // namespace

// Destroying a task whose worker is mid-download cancels the download and
// waits for the worker: the destructor returns, the connection is closed and
// the partial file is gone. Without the cancel the download never ends.
TEST(UpdateTaskLifetimeTest, DestroyingTheTaskStopsItsWorker) {
  TricklingServer server;
  ASSERT_NE(server.port(), 0);
  TempDir folder{"update-cancel"};
  const std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  fw::HWND window = fw::RegisterWindowHandle([](fw::UINT, fw::WPARAM, fw::LPARAM) {});
  auto task = std::make_unique<UpdateTask>(window, "1.00", "127.0.0.1", server.port(), "/v/version.txt",
                                           "/files/app", "");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(task->Start());
  for (int i = 0; i < 500 && !server.sending; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(server.sending) << "the worker never connected";
  task.reset();
  for (int i = 0; i < 500 && !server.clientLeft; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(server.clientLeft);
  EXPECT_TRUE(ListDir(folder.path()).empty());
  fw::UnregisterWindowHandle(window);
}
