#pragma once
// The update check that runs once in the background while the launcher is
// open: fetch the server's version file; when the server has a newer version,
// fetch the release's signature, whose trusted comment must name that very
// version, then the new executable, check it against the signature and hand
// over to it. Outcomes other than the hand-over go to the task's callback.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/message.h"
#include "update/updatescript.h"
#include "update/urlloader.h"

// How a check ended when it did not hand over (a hand-over ends the
// process). The numbers are the client's documented outcome numbers.
enum UpdateOutcome : fw::UINT {
  UPDATE_NOT_NEWER = 0,
  UPDATE_VERSION_FAILED = 10009,      // version file not downloaded
  UPDATE_VERSION_UNREADABLE = 10010,  // version file would not open
  UPDATE_EXE_FAILED = 10011,          // executable not downloaded, not authentic, not the offered
                                      // version, or a version that did not start here before
  UPDATE_SCRIPT_FAILED = 10013,       // no hand-over possible
};

// What an outcome means, for a line on standard error.
const char* UpdateOutcomeText(UpdateOutcome outcome);

// Receives a check's outcome, on the worker's thread. The task outlives its
// worker, so the receiver may read the task.
using UpdateOutcomeCallback = std::function<void(UpdateOutcome)>;

// Bounds of one check's downloads (docs/reliability.md gives the reasons). The
// defaults are the production values; tests shorten them.
struct UpdateLimits {
  DownloadLimits file{.totalSeconds = 60};  // version file and signature
  DownloadLimits executable;                // DownloadLimits' defaults: 30 minutes in all
  std::int64_t maxVersionFileSize = 64 * 1024;
  std::int64_t maxSignatureSize = 16 * 1024;
  std::int64_t maxExecutableSize = 256 * 1024 * 1024;
  // The new version's start-up removes the back-up within this, or the
  // hand-over takes the old version back (update/updatescript.h).
  int startSeconds = 60;
};

// The version a downloaded build's own package is configured with, or
// nullopt when it holds no package that can be read. Called on the worker's
// thread; it must show nothing.
using PackageVersionReader = std::function<std::optional<std::string>(const std::string& path)>;

// The worker's whole input and the worker itself. Complete before Start and
// only read afterwards. The task owns its thread: destroying it cancels the
// downloads and waits for the worker, so its owner's lifetime covers the
// worker. (A task still alive when the process exits is cancelled and waited
// for then, so no worker runs while the process's statics are torn down.)
struct UpdateTask {
  // `dir` is the current directory, read before anything else. `updateKey` is
  // the base64 line of the minisign public key that signs releases.
  UpdateTask(UpdateOutcomeCallback outcomeReceiver, const std::string& currentVersion, const std::string& serverName,
             int serverPort, const std::string& versionPath, const std::string& exePath,
             const std::string& publicKey);
  ~UpdateTask();
  UpdateTask(const UpdateTask&) = delete;
  UpdateTask& operator=(const UpdateTask&) = delete;

  // Runs UpdateThreadProc on the task's thread. False when no thread could be
  // started or the task already ran.
  bool Start();
  // Asks a running worker to stop: downloads fail within about a second and
  // their files go. Once Cancel has returned no hand-over starts (one already
  // under way ends the process before Cancel returns). The outcome still
  // reaches the callback.
  void Cancel();
  // Cancel, then wait for the worker to end.
  void Stop();

  // "http://" (unless the server already starts with it, in any case), the
  // server, ":", the port and the path. An empty server gives an empty URL.
  static std::string BuildUrl(const std::string& server, int port, const std::string& path);

  std::string dir;
  std::string versionUrl;
  std::string exeUrl;
  std::string server;
  std::string version;
  std::string updateKey;
  int port;
  UpdateLimits limits;
  // Reads a download's own version before the hand-over: it must be the
  // version it was signed as, or the new build would offer itself again at
  // every start. Without a reader nothing is installed.
  PackageVersionReader packageVersionOf;
  // The receiver of the outcome; without one the outcome goes nowhere.
  UpdateOutcomeCallback onOutcome;
  std::atomic<bool> cancelled{false};

  // The worker's last step: the hand-over, unless the task is cancelled.
  // Returns only when no hand-over started.
  void HandOverUnlessCancelled(const HandOver& handOver);

 private:
  std::thread m_worker;
  // Held by the worker from its last look at `cancelled` until the process
  // ends in the hand-over, or the hand-over failed.
  std::mutex m_handOver;
};

// Cancels every task whose worker runs and waits for them: their partial
// downloads are gone when it returns. For a process about to end.
void StopAllUpdateTasks();

// The worker. Hands its outcome to the task's callback and returns 0, unless
// it hands over to a new executable, in which case the process ends inside it.
unsigned UpdateThreadProc(UpdateTask* task);

// The part of a URL path after its last "/" or "\"; the whole text without
// either; empty when the text ends with one.
std::string GetUrlFileName(const std::string& text);
