#pragma once
// One run of a packed client as its own process on the test's X display:
// start-up message boxes are closed as a window manager closes them (the
// WM_DELETE_WINDOW request), the process is ended by the test once a window
// of its own shows, and its peak memory is read from the kernel when it is
// reaped. Runs are independent of each other and of keyboard focus, so many
// may go on at once.
#include <optional>
#include <string>
#include <vector>

namespace corpus {

struct ClientRun {
  std::optional<int> exitCode;       // the status of an exit of the client's own
  int signal = 0;                    // a signal that ended it, other than the test's own kill
  bool windows = false;              // a window other than a start-up message box showed
  std::string window;                // the first such window: its id and name
  bool timedOut = false;             // neither ended nor showed a window in time
  std::vector<std::string> boxes;    // captions of the message boxes it showed
  std::string err;                   // standard error
  long peakKb = 0;                   // peak resident set of the client process
  double seconds = 0;
};

// Runs `exe` in `cwd` with HOME=`home` for at most `timeoutSeconds`.
ClientRun RunClient(const std::string& exe, const std::string& cwd, const std::string& home, int timeoutSeconds);

}  // namespace corpus
