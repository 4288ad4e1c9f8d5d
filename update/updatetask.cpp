#include "platform/selfpath.h"
#include "update/updatetask.h"

#include <curl/curl.h>
#include <sodium.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <system_error>
#include <thread>

#include "update/selfinfo.h"
#include "update/signature.h"
#include "update/updatescript.h"
#include "update/urlloader.h"

namespace {

// A signature file is a few hundred bytes; anything far larger is not one.
constexpr std::int64_t kMaxSignatureSize = 16 * 1024;

// atoi without its undefined overflow: out-of-range values saturate.
int ReadNumber(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*text - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string ReadSmallFile(const std::string& path, size_t limit) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char buffer[1024];
  size_t n;
  while (text.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

fw::UINT CheckForUpdate(const UpdateTask& task, const std::string& tick) {
  if (task.dir.empty()) return UPDATE_VERSION_FAILED;
  const std::string folder = task.dir == "/" ? task.dir : task.dir + "/";

  // The version file: its first line is the server's version.
  std::string versionPath = folder + tick + GetUrlFileName(task.versionUrl);
  CUrlLoader versionLoader;
  versionLoader.SetCancelFlag(&task.cancelled);
  versionLoader.SetUrlAndPath(UpdateTask::BuildUrl(task.server, task.port, task.versionUrl), versionPath);
  if (!versionLoader.Download()) return UPDATE_VERSION_FAILED;

  FILE* file = std::fopen(versionPath.c_str(), "rb");
  if (!file) {
    unlink(versionPath.c_str());
    return UPDATE_VERSION_UNREADABLE;
  }
  char line[128] = "";
  if (!std::fgets(line, 127, file)) line[0] = '\0';
  line[std::strcspn(line, "\r\n")] = '\0';
  std::fclose(file);
  unlink(versionPath.c_str());

  char configured[64];
  std::snprintf(configured, sizeof configured, "%s", task.version.c_str());
  auto [nOldVersionMain, nOldVersionMin] = UpdateTask::ParseVersion(configured);
  auto [nNewVersionMain, nNewVersionMin] = UpdateTask::ParseVersion(line);
  if (!UpdateTask::IsNewerVersion(nOldVersionMain, nOldVersionMin, nNewVersionMain, nNewVersionMin)) {
    return UPDATE_NOT_NEWER;
  }

  // The hand-over renames the executable in its folder and starts the download
  // from there, so the download must land in that same folder.
  if (!IsSameDirectory(task.dir, fw::ExecutableFolder())) return UPDATE_SCRIPT_FAILED;
  // Without a key nothing could ever be installed: spare the download.
  MinisignPublicKey key;
  if (!ParseMinisignPublicKey(task.updateKey, key)) return UPDATE_EXE_FAILED;

  std::string exePath = folder + tick + GetUrlFileName(task.exeUrl);
  std::string exeUrl = UpdateTask::BuildUrl(task.server, task.port, task.exeUrl);
  CUrlLoader exeLoader;
  exeLoader.SetCancelFlag(&task.cancelled);
  exeLoader.SetUrlAndPath(exeUrl, exePath);
  if (!exeLoader.Download()) return UPDATE_EXE_FAILED;

  std::string signaturePath = exePath + ".minisig";
  CUrlLoader signatureLoader;
  signatureLoader.SetCancelFlag(&task.cancelled);
  signatureLoader.SetUrlAndPath(exeUrl + ".minisig", signaturePath);
  signatureLoader.SetMaxSize(kMaxSignatureSize);
  std::string signature;
  if (signatureLoader.Download()) {
    signature = ReadSmallFile(signaturePath, kMaxSignatureSize);
    unlink(signaturePath.c_str());
  }
  if (signature.empty() || !VerifyMinisignFile(task.updateKey, signature, exePath)) {
    unlink(exePath.c_str());
    return UPDATE_EXE_FAILED;
  }

  if (task.cancelled) {
    unlink(exePath.c_str());
    return UPDATE_SCRIPT_FAILED;
  }
  WriteUpdateScript(exePath);  // returns only when no hand-over was started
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
  ~RunningTasks() {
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

UpdateTask::UpdateTask(fw::HWND hwnd, const std::string& currentVersion, const std::string& serverName,
                       int serverPort, const std::string& versionPath, const std::string& exePath,
                       const std::string& publicKey)
    : dir(fw::CurrentDirectory()),
      versionUrl(versionPath),
      exeUrl(exePath),
      server(serverName),
      version(currentVersion),
      updateKey(publicKey),
      port(serverPort),
      window(hwnd) {}

UpdateTask::~UpdateTask() {
  if (!m_worker.joinable()) return;
  Running().Remove(this);
  Stop();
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
    curl_global_init(CURL_GLOBAL_DEFAULT);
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

std::string UpdateTask::BuildUrl(const std::string& server, int port, const std::string& path) {
  if (server.empty()) return std::string();
  std::string url = strncasecmp(server.c_str(), "http://", 7) == 0 ? server : "http://" + server;
  return url + ":" + std::to_string(port) + path;
}

std::pair<int, int> UpdateTask::ParseVersion(const char* text) {
  std::pair<int, int> version{0, 0};
  std::string copy = text ? text : "";
  char* state = nullptr;
  char* piece = strtok_r(copy.data(), ".", &state);
  if (piece) {
    version.first = ReadNumber(piece);
    piece = strtok_r(nullptr, ".", &state);
    if (piece) version.second = ReadNumber(piece);
  }
  return version;
}

bool UpdateTask::IsNewerVersion(int oldMain, int oldMin, int newMain, int newMin) {
  return oldMain < newMain || (oldMain == newMain && oldMin < newMin);
}

unsigned UpdateThreadProc(UpdateTask* task) {
  char tick[16];
  std::snprintf(tick, sizeof tick, "%d", static_cast<int>(GetTickCount32()));
  fw::UINT outcome = CheckForUpdate(*task, tick);
  fw::PostMessage(task->window, outcome, reinterpret_cast<fw::WPARAM>(task), 0);
  return 0;
}

std::string GetUrlFileName(const std::string& text) {
  size_t separator = text.find_last_of("/\\");
  return separator == std::string::npos ? text : text.substr(separator + 1);
}
