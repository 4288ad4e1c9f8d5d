// CUrlLoader against nginx on 127.0.0.1.
#include "update/urlloader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "faultserver.h"
#include "testsupport.h"

namespace {

using namespace updatetest;

std::string Binary(size_t size) {
  std::string data(size, '\0');
  // The factor 131 is odd, so that term alone would repeat every 256 bytes. Adding i / 7 breaks
  // the repetition: byte 0 is 0 but byte 256 is 36, so a block written at the wrong offset shows
  // up in the comparison.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return data;
}

size_t CountLines(const std::string& text, const std::string& needle) {
  std::istringstream lines(text);
  size_t count = 0;
  // Adds 0 or 1 per line, so a line holding the needle twice still counts once.
  for (std::string line; std::getline(lines, line);) count += line.find(needle) != std::string::npos;
  return count;
}

// Gives each test its own nginx and its own download folder, so the access log holds only that
// test's requests and the counts can be exact.
class UrlLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running; the error log in the message
    // tells why nginx didn't start.
    ASSERT_TRUE(m_server.Start()) << ReadFile(m_server.errorLog());
    ASSERT_TRUE(MakeDirs(m_server.www() + "/files"));
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_server.port()) + path;
  }

  NginxServer m_server;
  TempDir m_local;
};

TEST_F(UrlLoaderTest, BodyArrivesUnchangedWithNoCacheRequest) {
  // Not a multiple of the copy piece size, every byte value present.
  const std::string body = Binary(300 * 1024 + 17);
  ASSERT_TRUE(WriteFile(m_server.www() + "/files/app.bin", body));

  CUrlLoader loader;
  loader.SetUrlAndPath(Url("/files/app.bin"), m_local / "1234app.bin");
  ASSERT_TRUE(loader.Download());
  EXPECT_EQ(ReadFile(m_local / "1234app.bin"), body);

  std::string log = ReadFile(m_server.accessLog());
  // The needle includes the status, so only a request answered with 200 counts.
  EXPECT_EQ(CountLines(log, "GET /files/app.bin 200"), 1u) << log;
  EXPECT_NE(log.find("ua=\"update_tests\" cc=\"no-cache\" pragma=\"no-cache\""), std::string::npos) << log;

  // A loader transfers once: a second call neither fetches nor rewrites.
  ASSERT_TRUE(WriteFile(m_local / "1234app.bin", "kept"));
  // The changed local file would reveal a rewrite, and the request count below would reveal a
  // fetch. That count leaves out the status, so a repeated request with any answer would be
  // noticed.
  EXPECT_TRUE(loader.Download());
  EXPECT_EQ(ReadFile(m_local / "1234app.bin"), "kept");
  EXPECT_EQ(CountLines(ReadFile(m_server.accessLog()), "GET /files/app.bin"), 1u);
}

TEST_F(UrlLoaderTest, RedirectsAreFollowed) {
  ASSERT_TRUE(WriteFile(m_server.www() + "/files/v.txt", "2.01\r\n"));
  CUrlLoader loader;
  loader.SetUrlAndPath(Url("/moved/files/v.txt"), m_local / "v.txt");
  ASSERT_TRUE(loader.Download());
  EXPECT_EQ(ReadFile(m_local / "v.txt"), "2.01\r\n");
  std::string log = ReadFile(m_server.accessLog());
  // The 302 line shows that the body came by way of the redirect and not from a direct request.
  EXPECT_EQ(CountLines(log, "GET /moved/files/v.txt 302"), 1u) << log;
}

TEST_F(UrlLoaderTest, EmptyBodyGivesEmptyFile) {
  ASSERT_TRUE(WriteFile(m_server.www() + "/files/empty.txt", ""));
  CUrlLoader loader;
  loader.SetUrlAndPath(Url("/files/empty.txt"), m_local / "empty.txt");
  // A body of zero bytes is a successful download, not a failed one, and still creates the file.
  ASSERT_TRUE(loader.Download());
  EXPECT_TRUE(Exists(m_local / "empty.txt"));
  EXPECT_EQ(ReadFile(m_local / "empty.txt"), "");
}

// Every failure leaves no file at the local path, not even one that was there before.
TEST_F(UrlLoaderTest, FailuresLeaveNoFile) {
  ASSERT_TRUE(WriteFile(m_server.www() + "/files/big.bin", Binary(40000)));
  ASSERT_TRUE(MakeDirs(m_server.www() + "/files/closed"));
  ASSERT_TRUE(WriteFile(m_server.www() + "/files/closed/index.html", "x"));
  // FreePort has closed its socket again, so a connection to this port is refused.
  const int refusedPort = FreePort();
  // The cases cover error answers, a redirect loop, a dead port, unusable URLs and a size bound:
  // big.bin has 40000 bytes against the 1000 allowed. "/files/" fails because that folder has no
  // index file and nginx lists no folders by default.
  const struct {
    const char* name;
    std::string url;
    std::int64_t maxSize;
  } cases[] = {
      {"not found", Url("/files/missing.bin"), 0},
      {"redirect to nothing", Url("/moved/files/missing.bin"), 0},
      {"directory without listing", Url("/files/"), 0},
      {"endless redirects", Url("/loop"), 0},
      {"connection refused", "http://127.0.0.1:" + std::to_string(refusedPort) + "/files/big.bin", 0},
      {"empty URL", "", 0},
      {"not http", "file:///etc/hostname", 0},
      {"larger than allowed", Url("/files/big.bin"), 1000},
  };
  for (const auto& c : cases) {
    std::string local = m_local / "stale.bin";
    // Written anew for each case, so the missing file afterwards proves a removal and not merely
    // that nothing was written.
    ASSERT_TRUE(WriteFile(local, "left from before"));
    // A loader transfers only once, so each case needs a fresh one.
    CUrlLoader loader;
    loader.SetUrlAndPath(c.url, local);
    loader.SetMaxSize(c.maxSize);
    EXPECT_FALSE(loader.Download()) << c.name;
    EXPECT_FALSE(Exists(local)) << c.name;
  }
  // Also catches partial files left under any other name.
  EXPECT_EQ(ListDir(m_local.path()), std::vector<std::string>{});
}

// A process started while a download runs (the web engine starts its own
// when the game window opens) does not get the connection: cancelled, the
// transfer really ends, and the server sees the client go.
TEST(UrlLoaderConnectionTest, ChildProcessesDoNotInheritTheConnection) {
  FaultServer server;
  ASSERT_TRUE(server.Start());
  // The announced size is far beyond what the trickle delivers during the test, so the transfer is
  // still under way when the child starts and only the cancel ends it early.
  server.Set("/app", {.body = "#", .announced = 100000000, .trickleMs = 100});
  TempDir local{"urlloader-child"};
  std::atomic<bool> cancel{false};
  CUrlLoader loader;
  loader.SetUrlAndPath("http://127.0.0.1:" + std::to_string(server.port()) + "/app", local / "app");
  loader.SetCancelFlag(&cancel);
  std::thread transfer([&] { EXPECT_FALSE(loader.Download()); });
  // Waits up to about 5 s for the first body data. The connection must be open before the child is
  // started, or there would be nothing to inherit and the test would prove nothing.
  for (int i = 0; i < 250 && server.BodySent("/app") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(server.BodySent("/app"), 0);

  const pid_t child = StartCommand({"/bin/sleep", "30"});  // keeps whatever it inherited
  ASSERT_GT(child, 0);
  cancel = true;
  // Once the transfer thread has ended, an inherited descriptor in the child is what could still
  // keep the connection open.
  transfer.join();
  bool closed = false;
  // Waits about 3 s at most, well within the child's 30 s sleep, so a connection seen closed here
  // was not closed by the child's exit.
  for (int i = 0; i < 150 && !(closed = !server.Busy()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The child is killed and reaped before the checks, so it doesn't outlive the test whatever they
  // find.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(closed) << "the child process holds the connection";
  EXPECT_FALSE(Exists(local / "app"));
}

// A server whose certificate nothing vouches for gets no request: the
// handshake fails and nothing is written.
TEST(UrlLoaderTlsTest, UntrustedCertificateIsRefused) {
  TempDir dir{"urlloader-tls"};
  ASSERT_EQ(RunCommand({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir / "key.pem",
                        "-out", dir / "cert.pem"}),
            0);
  const std::string port = std::to_string(FreePort());
  // Answers any request it gets with a page of its own.
  const pid_t server = StartCommand({"/usr/bin/openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + port,
                                     "-cert", dir / "cert.pem", "-key", dir / "key.pem"});
  ASSERT_GT(server, 0);
  bool listening = false;
  for (int i = 0; i < 250 && !listening; ++i) {
    // bash opens a TCP connection through /dev/tcp and exits with 0 only if that works, so this
    // polls until the server accepts. The pauses add up to about 5 s.
    listening = RunCommand({"/bin/bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/" + port}) == 0;
    if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  CUrlLoader loader;
  loader.SetUrlAndPath("https://127.0.0.1:" + port + "/", dir / "page");
  const bool downloaded = loader.Download();
  // The server is stopped before the assertions, because a failing ASSERT returns at once and
  // would leave it running.
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  // Without this check, a server that never came up would also make the download fail, and the
  // test would pass for the wrong reason.
  ASSERT_TRUE(listening);
  EXPECT_FALSE(downloaded);
  EXPECT_FALSE(Exists(dir / "page"));
}

}  // namespace
