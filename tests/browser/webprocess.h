#pragma once
// The engine's web content processes of this test process, found through
// /proc by their parents (directly or through a sandbox helper).
#include <sys/types.h>

#include <vector>

namespace webprocess {

std::vector<pid_t> OwnWebProcesses();
// Sends SIGKILL to each of them, as an out-of-memory kill would; how many.
int KillOwnWebProcesses();

}  // namespace webprocess
