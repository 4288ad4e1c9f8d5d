/*
 * Starts a program as a child process with its standard output in a file, and gives tests the
 * means to judge how it ended and what it left in its folder. Spawn does the fork for both ways of
 * running: RunHelper waits for the end and collects the created names, while StartHelper returns
 * at once and leaves its caller to reap the child and close the pipe's writing end.
 */
#include "helperrun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "testsupport.h"
#include "update/leftovers.h"

extern char** environ;

namespace updatetest {

namespace {

// Loopback only: no proxy from the environment.
std::vector<char*> EnvironmentWithoutProxy() {
  // Holds pointers into environ, not copies, so the environment must not change before execve.
  // Names are compared in lower case: HTTPS_PROXY and no_proxy are both dropped.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    std::string name(*e, std::strcspn(*e, "="));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("proxy") == std::string::npos) env.push_back(*e);
  }
  env.push_back(nullptr);
  return env;
}

pid_t Spawn(const std::string& exe, const std::string& cwd, const std::vector<std::string>& args,
            const std::string& outPath, int stdinRead) {
  std::vector<std::string> argvText = {exe};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once argvText is complete, since growing it could move the
  // strings. Both arrays are built before the fork because the child of a process with several
  // threads must not allocate.
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env = EnvironmentWithoutProxy();
  pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so a relative outPath refers to the parent's folder, while a relative
    // exe is looked up in cwd. Status 126 means the set-up failed, 127 that execve did.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    if (stdinRead >= 0 && dup2(stdinRead, 0) < 0) _exit(126);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

HelperRun RunHelper(const std::string& exe, const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& outPath) {
  HelperRun run;
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The watch is in place before the child starts, so its first file is not missed.
  inotify_add_watch(watch, cwd.c_str(), IN_CREATE);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(exe, cwd, args, outPath, -1);

  auto drain = [&] {
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(watch, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->len > 0) run.created.insert(event->name);
        // Records vary in size: len counts the name with its padding, and the next record starts
        // right after it.
        p += sizeof(inotify_event) + event->len;
      }
    }
  };
  int status = 0;
  const auto deadline = start + std::chrono::seconds(60);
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
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Picks up names created between the loop's last drain and the child's end.
  drain();
  close(watch);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadFile(outPath);
  return run;
}

pid_t StartHelper(const std::string& exe, const std::string& cwd, const std::vector<std::string>& args,
                  const std::string& outPath, int& stdinWrite) {
  int fds[2];
  // With O_CLOEXEC the child keeps only its copy on descriptor 0. If it also held the writing end,
  // closing stdinWrite would never give it end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(exe, cwd, args, outPath, fds[0]);
  close(fds[0]);
  stdinWrite = fds[1];
  return pid;
}

std::string Outcome(unsigned n) { return "outcome=" + std::to_string(n) + "\n"; }

// After the prefix, "123.app" gives tick "123" and name "app"; names of another form are skipped.
// The first match sets the tick, and a different one later fails the test but is still collected.
std::set<std::string> DownloadNames(const std::set<std::string>& names, std::string& tick) {
  static const std::regex tickAndName("(-?[0-9]+)\\.(.*)");
  const std::string prefix = kDownloadPrefix;
  std::set<std::string> rest;
  tick.clear();
  for (const std::string& name : names) {
    std::smatch m;
    const std::string tail = name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : "";
    if (!std::regex_match(tail, m, tickAndName)) continue;
    if (tick.empty()) tick = m[1];
    EXPECT_EQ(m[1], tick) << name;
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

}  // namespace updatetest
