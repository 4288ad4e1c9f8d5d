#pragma once
// The system ending the process from outside: what runs first.
#include <functional>

namespace fw {

// Sets what runs, on the UI thread, when the system ends the process (one
// handler; a later call replaces it). On Linux SIGTERM, SIGINT and SIGHUP:
// the handler runs from the main loop, then the process ends by that same
// signal, so whoever sent it sees it end that way. On Windows the end of
// the user's session (WM_ENDSESSION, to a hidden top-level window of the
// framework's): the handler runs before the system ends the process. A
// program without a console gets no console control events, and nothing
// runs on TerminateProcess.
void SetProcessEndHandler(std::function<void()> handler);

}  // namespace fw
