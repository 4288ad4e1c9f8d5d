// release: the files an update server serves, signed with the standard
// minisign tool so that operators keep their keys in the tool they know.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tools/commands.h"
#include "tools/skinpackage.h"
#include "update/signature.h"

// POSIX leaves it to the program to declare this variable. Run hands it on, so the child gets the
// same environment.
extern char** environ;

namespace fs = std::filesystem;

namespace pack {

namespace {

// Runs a program found on PATH with `args`, waiting for it; its exit code,
// or -1 when it could not be started.
int Run(const std::vector<std::string>& args) {
  // The pointers borrow the strings in args, which outlive the call. The const_cast is there
  // because posix_spawnp takes char* const[], and the list must end with a null pointer. No shell
  // is involved, so spaces or quotes in a path need no escaping.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Without file actions the child inherits this terminal, so minisign can ask for the password of
  // the key.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit code and yields -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int ReleaseCommand(const std::vector<std::string>& args) {
  std::string packed, key, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) output = args[++i];
    else if (args[i] == "--key" && i + 1 < args.size()) key = args[++i];
    else if (packed.empty() && !args[i].empty() && args[i][0] != '-') packed = args[i];
    else return -1;
  }
  if (packed.empty() || key.empty() || output.empty()) return -1;
  std::error_code ec;
  if (!fs::is_regular_file(packed, ec)) return Fail("no such file: " + packed);
  if (!fs::is_regular_file(key, ec)) return Fail("no such secret key file: " + key);
  // Unlike pack, there is no option to go on in spite of errors: what is released here goes to
  // players who already run a client.
  if (!LintAndPrint(packed, true)) return Fail("not released: " + packed + " has errors (see above)");
  std::string error;
  auto skin = SkinPackage::Open(packed, &error);
  if (!skin) return Fail(error);
  const GlobalConfig& g = skin->Config().GetGlobal();
  if (g.exeUrl.empty() || g.updateKey.empty()) {
    return Fail(packed + " is configured without updates (server, port, versionUrl, exeUrl, updateKey)");
  }
  // The file is named as clients will ask for it: an exeUrl ending in "/dl/client.bin" gives
  // "client.bin". Without a slash, npos + 1 wraps to 0 and the whole text is the name.
  const std::string name = g.exeUrl.substr(g.exeUrl.find_last_of('/') + 1);
  const std::string versionName = g.versionUrl.substr(g.versionUrl.find_last_of('/') + 1);

  fs::create_directories(output, ec);
  if (ec) return Fail("cannot create " + output + ": " + ec.message());
  const std::string exe = (fs::path(output) / name).string();
  fs::copy_file(packed, exe, fs::copy_options::overwrite_existing, ec);
  if (ec) return Fail("cannot copy " + packed + " to " + exe + ": " + ec.message());
  // The served file gets this mode whatever the mode of the packed one was.
  fs::permissions(exe, fs::perms(0755), ec);

  const std::string signature = exe + ".minisig";
  // The version goes into the trusted comment (-t), which minisign signs along with the file, so
  // it cannot be changed without breaking the signature. The text after -c is not covered by it
  // and only informs a reader.
  const int rc = Run({"minisign", "-S", "-s", key, "-m", exe, "-x", signature, "-t", "version:" + g.version, "-c",
                      "update " + name + " " + g.version});
  if (rc < 0) return Fail("cannot run minisign: install it (Debian package minisign)");
  if (rc != 0) return Fail("minisign failed to sign " + exe + " (exit " + std::to_string(rc) + ")");

  // The client accepts only what verifies against its own updateKey: check
  // here that the key used is the configured one.
  std::ifstream sigIn(signature, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string sigText((std::istreambuf_iterator<char>(sigIn)), std::istreambuf_iterator<char>());
  if (!VerifyMinisignFile(g.updateKey, sigText, exe)) {
    return Fail(key + " does not belong to the updateKey of " + packed + ": clients would refuse this update");
  }
  const std::string versionFile = (fs::path(output) / versionName).string();
  // Written last, so a failed signing or a wrong key leaves an existing version file as it was,
  // and a new version is not announced before its executable and signature are in place.
  std::ofstream version(versionFile, std::ios::binary | std::ios::trunc);
  version << g.version << "\n";
  if (!version.flush()) return Fail("cannot write " + versionFile);
  std::cout << "released " << g.version << ": " << exe << ", " << signature << ", " << versionFile << "\n";
  return 0;
}

}  // namespace pack
