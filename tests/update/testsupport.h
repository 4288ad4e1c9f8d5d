#pragma once
// Real helpers for the update tests: temporary folders, files, child
// processes, an nginx on 127.0.0.1 and minisign keys made at test time.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace updatetest {

// Temporary folders and file reading are the shared test helpers'.
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;

bool WriteFile(const std::string& path, const std::string& content);
bool MakeDirs(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);
// Every path below `root`, recursively.
std::vector<std::string> ListTree(const std::string& root);

// Starts argv[0] (a path) with the arguments, in `cwd` when given, without
// waiting; standard input and output go to /dev/null. Returns the PID.
pid_t StartCommand(const std::vector<std::string>& argv, const std::string& cwd = std::string());

// Runs argv[0] (a path) with the arguments, in `cwd` when given, and waits.
// Returns the exit status, or -1 when it did not end normally.
int RunCommand(const std::vector<std::string>& argv, const std::string& cwd = std::string());

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreePort();

// `text` with its line number `index` (from 0) replaced by `line`.
std::string ReplaceLine(const std::string& text, int index, const std::string& line);

// nginx serving `www()` on 127.0.0.1, with its own configuration, logs and
// pid file in a temporary folder; stopped by PID when the object goes.
// Besides plain files: /moved/X redirects to /X, /loop redirects to itself.
// The access log records user agent, Cache-Control and Pragma of each request.
class NginxServer {
 public:
  NginxServer() = default;
  ~NginxServer();
  bool Start();
  void Stop();
  int port() const { return m_port; }
  std::string www() const { return m_dir / "www"; }
  std::string accessLog() const { return m_dir / "access.log"; }
  std::string errorLog() const { return m_dir / "error.log"; }

 private:
  bool StartOn(int port);
  TempDir m_dir{"update-nginx"};
  pid_t m_pid = -1;
  int m_port = 0;
};

// A new build as the hand-over meets it: one of the successor stubs
// (successorstub.cpp) with a package whose config/cg.txt names `version`
// ("" for none). Its bytes.
enum class Successor { kStarts, kCrashes, kHangs };
std::string PackedSuccessor(Successor kind, const std::string& version);

// A minisign key pair made with the minisign tool, without password.
class MinisignKey {
 public:
  // Creates the pair in `dir` under names starting with `name`.
  bool Generate(const std::string& dir, const std::string& name);
  // The base64 line of the public key ("RW...").
  const std::string& publicKey() const { return m_publicKey; }
  // Writes `file`.minisig (or `signaturePath` when given); legacy signs the
  // file itself, otherwise its BLAKE2b hash. A release names its version in
  // the trusted comment ("version:1.10"); without one the tool's default
  // comment (time stamp and file name) is signed.
  bool Sign(const std::string& file, bool legacy, const std::string& signaturePath = std::string(),
            const std::string& trustedComment = std::string()) const;

 private:
  std::string m_secretPath;
  std::string m_publicKey;
};

}  // namespace updatetest
