#include "platform/selfpath.h"
#include "update/updatetask.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>
#include <system_error>
#include <thread>
#include <utility>

#include "update/leftovers.h"
#include "update/selfinfo.h"
#include "update/signature.h"
#include "update/updatescript.h"
#include "update/versionrules.h"
#include "update/transfer.h"
#include "update/urlloader.h"

namespace {

bool StartsWithHttp(const std::string& text) {
  constexpr std::string_view scheme = "http://";
  if (text.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

std::string ReadSmallFile(const std::string& path, size_t limit) {
  std::string text;
  FILE* file = OpenFile(path.c_str(), "rb");
  if (!file) return text;
  char buffer[1024];
  size_t n;
  while (text.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// One download of the check into `path`, bounded in size and time, stopped by
// the task's cancel flag.
bool Fetch(const UpdateTask& task, const std::string& url, const std::string& path, const DownloadLimits& limits,
           std::int64_t maxSize) {
  CUrlLoader loader;
  loader.SetCancelFlag(&task.cancelled);
  loader.SetUrlAndPath(url, path);
  loader.SetLimits(limits);
  loader.SetMaxSize(maxSize);
  return loader.Download();
}

// The release's signature, fetched before the executable: its trusted comment
// must be genuine and name exactly the version the version file offers, so an
// old signed build offered as newer is refused without downloading it.
bool FetchSignatureOf(const UpdateTask& task, const std::string& exeUrl, const std::string& path,
                      const MinisignPublicKey& key, std::pair<int, int> offered, MinisignSignature& signature) {
  if (!Fetch(task, exeUrl + ".minisig", path, task.limits.file, task.limits.maxSignatureSize)) return false;
  const std::string text = ReadSmallFile(path, static_cast<size_t>(task.limits.maxSignatureSize));
  RemoveFile(path.c_str());
  std::pair<int, int> signedVersion;
  return ReadMinisignSignature(key, text, signature) &&
         ParseSignedVersion(signature.trustedComment, signedVersion) && signedVersion == offered;
}

// True, after saying why on standard error, when this build took `offered`
// back once already because it did not start here.
bool IsRefusedHere(std::pair<int, int> offered) {
  const std::string record = RefusedUpdatePath(fw::ExecutablePath());
  const std::string line = VersionFileLine(ReadSmallFile(record, 256));
  if (line.empty() || ParseVersion(line.c_str()) != offered) return false;
  std::fprintf(stderr, "update: version %s is not installed: it did not start here before (%s)\n",
               FormatVersion(offered).c_str(), record.c_str());
  return true;
}

// True when the verified download's own package names the version it was
// signed as; otherwise says why on standard error.
bool CarriesVersion(const UpdateTask& task, const std::string& path, std::pair<int, int> offered) {
  const std::optional<std::string> own = task.packageVersionOf ? task.packageVersionOf(path) : std::nullopt;
  if (!own) {
    std::fprintf(stderr, "update: the download signed as version %s holds no configuration package that can be "
                 "read; not installed\n", FormatVersion(offered).c_str());
    return false;
  }
  if (ParseVersion(own->c_str()) != offered) {
    std::fprintf(stderr, "update: the download signed as version %s is configured as version \"%s\"; not "
                 "installed, since it would offer itself again at every start\n",
                 FormatVersion(offered).c_str(), own->c_str());
    return false;
  }
  return true;
}

UpdateOutcome CheckForUpdate(UpdateTask& task, const std::string& tick) {
  if (task.dir.empty()) return UPDATE_VERSION_FAILED;

  // The version file: its first line is the server's version.
  const std::string versionPath = DownloadPath(task.dir, tick, GetUrlFileName(task.versionUrl));
  if (!Fetch(task, UpdateTask::BuildUrl(task.server, task.port, task.versionUrl), versionPath, task.limits.file,
             task.limits.maxVersionFileSize)) {
    return UPDATE_VERSION_FAILED;
  }

  FILE* file = OpenFile(versionPath.c_str(), "rb");
  if (!file) {
    RemoveFile(versionPath.c_str());
    return UPDATE_VERSION_UNREADABLE;
  }
  char head[3 + 128];  // a byte-order mark and more than the line's limit
  const std::string line = VersionFileLine(std::string_view(head, std::fread(head, 1, sizeof head, file)));
  std::fclose(file);
  RemoveFile(versionPath.c_str());

  char configured[64];
  std::snprintf(configured, sizeof configured, "%s", task.version.c_str());
  auto [nOldVersionMain, nOldVersionMin] = ParseVersion(configured);
  auto [nNewVersionMain, nNewVersionMin] = ParseVersion(line.c_str());
  if (!IsNewerVersion(nOldVersionMain, nOldVersionMin, nNewVersionMain, nNewVersionMin)) {
    return UPDATE_NOT_NEWER;
  }
  const std::pair<int, int> offered{nNewVersionMain, nNewVersionMin};

  // The hand-over renames the executable in its folder and starts the download
  // from there, so the download must land in that same folder.
  if (!IsSameDirectory(task.dir, fw::ExecutableFolder())) return UPDATE_SCRIPT_FAILED;
  if (IsRefusedHere(offered)) return UPDATE_EXE_FAILED;
  // Without a key nothing could ever be installed: spare the downloads.
  MinisignPublicKey key;
  if (!ParseMinisignPublicKey(task.updateKey, key)) return UPDATE_EXE_FAILED;

  const std::string exePath = DownloadPath(task.dir, tick, GetUrlFileName(task.exeUrl));
  const std::string exeUrl = UpdateTask::BuildUrl(task.server, task.port, task.exeUrl);
  MinisignSignature signature;
  if (!FetchSignatureOf(task, exeUrl, exePath + ".minisig", key, offered, signature)) {
    return UPDATE_EXE_FAILED;
  }
  if (!Fetch(task, exeUrl, exePath, task.limits.executable, task.limits.maxExecutableSize)) return UPDATE_EXE_FAILED;
  if (!VerifyMinisignFile(key, signature, exePath) || !CarriesVersion(task, exePath, offered)) {
    RemoveFile(exePath.c_str());
    return UPDATE_EXE_FAILED;
  }

  task.HandOverUnlessCancelled({.downloadPath = exePath,
                                .version = FormatVersion(offered),
                                .startSeconds = task.limits.startSeconds});
  // Nothing will ever install this copy; the next check fetches it again.
  RemoveFile(exePath.c_str());
  return UPDATE_SCRIPT_FAILED;
}

// Tasks whose worker was started and that still exist. At process exit the
// list's destructor stops and joins them: it is built on the first Start, after
// the framework's statics the worker uses, so it is torn down before them.
class RunningTasks {
 public:
  void Add(UpdateTask* task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(task);
  }
  void Remove(UpdateTask* task) {
    std::lock_guard lock(m_mutex);
    std::erase(m_tasks, task);
  }
  ~RunningTasks() { StopAll(); }
  void StopAll() {
    std::vector<UpdateTask*> tasks;
    {
      std::lock_guard lock(m_mutex);
      tasks.swap(m_tasks);
    }
    for (UpdateTask* task : tasks) task->Stop();
  }

 private:
  std::mutex m_mutex;
  std::vector<UpdateTask*> m_tasks;
};

RunningTasks& Running() {
  static RunningTasks running;
  return running;
}

}  // namespace

UpdateTask::UpdateTask(UpdateOutcomeCallback outcomeReceiver, const std::string& currentVersion,
                       const std::string& serverName, int serverPort, const std::string& versionPath,
                       const std::string& exePath, const std::string& publicKey)
    : dir(fw::CurrentDirectory()),
      versionUrl(versionPath),
      exeUrl(exePath),
      server(serverName),
      version(currentVersion),
      updateKey(publicKey),
      port(serverPort),
      onOutcome(std::move(outcomeReceiver)) {}

UpdateTask::~UpdateTask() {
  if (!m_worker.joinable()) return;
  Running().Remove(this);
  Stop();
}

void UpdateTask::Cancel() {
  // Waits for a hand-over under way, which ends the process.
  std::lock_guard lock(m_handOver);
  cancelled = true;
}

void UpdateTask::HandOverUnlessCancelled(const HandOver& handOver) {
  std::lock_guard lock(m_handOver);
  if (!cancelled) WriteUpdateScript(handOver);
}

void UpdateTask::Stop() {
  Cancel();
  if (!m_worker.joinable()) return;
  // A hand-over may end the process from the worker itself.
  if (m_worker.get_id() == std::this_thread::get_id()) m_worker.detach();
  else m_worker.join();
}

bool UpdateTask::Start() {
  // Library set-up is not thread-safe everywhere; do it here, before the thread.
  static std::once_flag once;
  std::call_once(once, [] {
    PrepareTransfers();
    if (sodium_init() < 0) {
      // Checked again where signatures are verified; no update is installed then.
    }
  });
  if (m_worker.joinable()) return false;
  RunningTasks& running = Running();
  try {
    m_worker = std::thread(UpdateThreadProc, this);
  } catch (const std::system_error&) {
    return false;
  }
  running.Add(this);
  return true;
}

void StopAllUpdateTasks() { Running().StopAll(); }

std::string UpdateTask::BuildUrl(const std::string& server, int port, const std::string& path) {
  if (server.empty()) return std::string();
  std::string url = StartsWithHttp(server) ? server : "http://" + server;
  return url + ":" + std::to_string(port) + path;
}

unsigned UpdateThreadProc(UpdateTask* task) {
  char tick[16];
  std::snprintf(tick, sizeof tick, "%d", static_cast<int>(GetTickCount32()));
  const UpdateOutcome outcome = CheckForUpdate(*task, tick);
  if (task->onOutcome) task->onOutcome(outcome);
  return 0;
}

const char* UpdateOutcomeText(UpdateOutcome outcome) {
  switch (outcome) {
    case UPDATE_NOT_NEWER: return "the server offers no newer version";
    case UPDATE_VERSION_FAILED: return "the version file could not be downloaded";
    case UPDATE_VERSION_UNREADABLE: return "the downloaded version file could not be read";
    case UPDATE_EXE_FAILED: return "the new version was not downloaded, or it was refused";
    case UPDATE_SCRIPT_FAILED: return "no hand-over to the new version could be started";
  }
  return "an unknown outcome";
}

std::string GetUrlFileName(const std::string& text) {
  size_t separator = text.find_last_of("/\\");
  return separator == std::string::npos ? text : text.substr(separator + 1);
}
