#pragma once
// Helpers shared by the tests: temporary folders, files, packed executables
// and a recorder for message boxes.
#include <optional>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "tools/zipwriter.h"

namespace testsupport {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "mc-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data, int mode = 0644);
bool Exists(const std::string& path);
// Runs a shell command and returns what it printed on standard output.
// Linux only, as StartClient.
std::string Capture(const std::string& command);

// Paths of the build: the plain client and the source tree.
std::string LauncherBinary();
std::string SourceDir();

// The demo skin's files as ZIP entries named "config/...".
std::vector<pack::ZipEntry> DemoSkinEntries();

// `image` bytes followed by a ZIP of `entries`, written to `path`.
void WritePacked(const std::string& path, const std::string& image, const std::vector<pack::ZipEntry>& entries);

// A change to the client's environment: set `name` to `value`, or unset it.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
};

// Starts `exe` as a player starts the client: in `cwd`, with HOME set to
// `home` and no XDG folder overrides, standard output and error into the
// files named, and `env` applied last. The child's PID, or -1 when it could
// not be forked.
int StartClient(const std::string& exe, const std::string& cwd, const std::string& home,
                const std::string& outPath, const std::string& errPath, const std::vector<EnvChange>& env = {});

// Records every message box and answers it with `answer`, while alive.
// Start-up failures are shown as the client shows them.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = fw::IDOK);
  ~MessageBoxRecorder();
  std::vector<fw::MessageBoxRequest> calls;
};

}  // namespace testsupport
