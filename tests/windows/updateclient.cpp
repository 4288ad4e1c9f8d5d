// A client as the update sees it, for the hand-over test: started in its
// folder, it removes update leftovers as start-up does, appends
// "started <packed version>" to client.log beside it, then runs one update
// check against MC_TEST_SERVER:MC_TEST_PORT with key MC_TEST_KEY and appends
// "outcome <n>" unless the check hands over (the process then ends in it).
// A new version has MC_TEST_START_SECONDS (default 30) to start.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "package/packedversion.h"
#include "platform/selfpath.h"
#include "update/leftovers.h"
#include "update/selfinfo.h"
#include "update/updatetask.h"

namespace {

void Log(const std::string& line) {
  if (std::FILE* file = OpenFile(fw::ExecutableFolder() + "\\client.log", "ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main() {
  const std::string exe = fw::ExecutablePath();
  RemoveUpdateLeftovers(fw::CurrentDirectory());
  const std::string version = ReadPackedVersion(exe).value_or("none");
  Log("started " + version);

  UpdateTask task(nullptr, version, Variable("MC_TEST_SERVER"), std::atoi(Variable("MC_TEST_PORT").c_str()),
                  "/version.txt", "/Launcher.exe", Variable("MC_TEST_KEY"));
  task.packageVersionOf = ReadPackedVersion;
  const std::string start = Variable("MC_TEST_START_SECONDS");
  task.limits.startSeconds = start.empty() ? 30 : std::atoi(start.c_str());
  std::promise<fw::UINT> outcome;
  task.onOutcome = [&outcome](fw::UINT value) { outcome.set_value(value); };
  if (!task.Start()) return 3;
  Log("outcome " + std::to_string(outcome.get_future().get()));
  return 0;
}
