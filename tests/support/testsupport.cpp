#include "tests/support/testsupport.h"

#include "package/startupmessage.h"
#include "app/startupmessagebox.h"

// The libraries' assert()s are part of what the tests check.
#ifdef NDEBUG
#error "tests need assertions: configure with MC_ASSERTIONS=ON"
#endif

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
#ifdef _WIN32
  // The system's temporary folder; "/" joins names as on Linux.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / (prefix + "-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) m_path = candidate.generic_string();
  }
  if (m_path.empty()) throw std::runtime_error("cannot create a temporary folder");
#else
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  m_path = templ;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

std::string ReadFile(const std::string& path) {
  // In blocks: tests are built without optimisation, where a character
  // iterator over a packed client costs seconds.
  std::ifstream in(path, std::ios::binary);
  std::string data;
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) data.append(block, static_cast<size_t>(in.gcount()));
  return data;
}

void WriteFile(const std::string& path, const std::string& data, int mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
#ifdef _WIN32
  (void)mode;  // Windows has no permission bits to give
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}
#else
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;  // a dangling link is something left behind too
}

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

#endif

std::string LauncherBinary() { return MC_LAUNCHER_BINARY; }
std::string SourceDir() { return MC_SOURCE_DIR; }

std::vector<pack::ZipEntry> DemoSkinEntries() {
  std::vector<pack::ZipEntry> entries;
  const fs::path config = fs::path(SourceDir()) / "demo/skin/config";
  for (const auto& file : fs::directory_iterator(config)) {
    entries.push_back({"config/" + file.path().filename().string(), ReadFile(file.path().string()), true});
  }
  return entries;
}

void WritePacked(const std::string& path, const std::string& image, const std::vector<pack::ZipEntry>& entries) {
  const std::string zip = path + ".zip";
  std::string error;
  if (!pack::WriteZip(zip, entries, &error)) throw std::runtime_error(error);
  WriteFile(path, image + ReadFile(zip), 0755);
  std::remove(zip.c_str());
}

#ifndef _WIN32
int StartClient(const std::string& exe, const std::string& cwd, const std::string& home, const std::string& outPath,
                const std::string& errPath, const std::vector<EnvChange>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DESKTOP_DIR");
    for (const EnvChange& change : env) {
      if (change.value) setenv(change.name.c_str(), change.value->c_str(), 1);
      else unsetenv(change.name.c_str());
    }
    if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(127);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

#endif

MessageBoxRecorder::MessageBoxRecorder(int answer) {
  app::SetStartupFailurePresenter(app::ShowStartupFailureBox);
  fw::SetMessageBoxResponder([this, answer](const fw::MessageBoxRequest& request) {
    calls.push_back(request);
    return answer;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() {
  fw::SetMessageBoxResponder({});
  app::SetStartupFailurePresenter({});
}

}  // namespace testsupport
