#pragma once
// Runs update_helper, the stand-in for the client, as a process in a folder of
// its own, and watches what it creates there.
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace updatetest {

struct HelperRun {
  int exitStatus = -1;  // -1: ended by a signal, or killed after 60 s
  double seconds = 0;   // from start to end
  std::string output;   // standard output
  std::set<std::string> created;  // names created in the working folder meanwhile
};

// Runs the helper at `exe` in `cwd` with standard output into `outPath` and
// no proxy settings, until it ends (at most 60 s).
HelperRun RunHelper(const std::string& exe, const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& outPath);

// "outcome=N\n": what the helper prints for outcome N.
std::string Outcome(unsigned n);

// The names among `names` that carry the download prefix, without it and its
// tick; all must carry one tick, which goes to `tick`.
std::set<std::string> DownloadNames(const std::set<std::string>& names, std::string& tick);

// Starts the helper like RunHelper but returns at once; its standard input is
// a pipe whose writing end goes to `stdinWrite`.
pid_t StartHelper(const std::string& exe, const std::string& cwd, const std::vector<std::string>& args,
                  const std::string& outPath, int& stdinWrite);

bool WaitForFile(const std::string& path, int seconds);

}  // namespace updatetest
