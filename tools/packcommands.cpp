// pack, list, lint, unpack and version.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "package/shortcut.h"
#include "tools/commands.h"
#include "tools/lint.h"
#include "tools/skinpackage.h"
#include "tools/zipwriter.h"

namespace fs = std::filesystem;

namespace pack {

// Returns 1 so that a command can report and end in one statement. Wrong arguments go another way:
// the commands below return -1 for them and print nothing themselves.
int Fail(const std::string& text) {
  std::cerr << "clientpack: " << text << "\n";
  return 1;
}

// The result is false both when the skin cannot be opened and when a finding is an error; warnings
// are printed but leave it true. quietWhenClean drops only the "no problems found" line, for
// callers that lint as one step of a larger job.
bool LintAndPrint(const std::string& path, bool quietWhenClean) {
  std::string error;
  auto skin = SkinPackage::Open(path, &error);
  if (!skin) {
    Fail(error);
    return false;
  }
  const std::vector<Finding> findings = Lint(*skin);
  for (const Finding& f : findings) std::cout << FormatFinding(f) << "\n";
  if (findings.empty() && !quietWhenClean) std::cout << path << ": no problems found\n";
  return !HasErrors(findings);
}

int LintCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) return -1;
  return LintAndPrint(args[0], false) ? 0 : 1;
}

// The client template, Linux's "Launcher" or Windows' "Launcher.exe":
// beside clientpack in a build, in the library folder of an installed package.
std::string DefaultClient(bool windows) {
  // With clientpack at /usr/bin/clientpack, the first candidate is /usr/bin/Launcher and the
  // second /usr/lib/microclient/Launcher. The second is returned without a look at the disk, so
  // the caller has to check that it exists.
  const char* name = windows ? "Launcher.exe" : "Launcher";
  const fs::path here = fs::path(shortcut::ExecutablePath()).parent_path();
  std::error_code ec;
  if (fs::is_regular_file(here / name, ec)) return (here / name).string();
  return (here.parent_path() / "lib/microclient" / name).string();
}

int PackCommand(const std::vector<std::string>& args) {
  std::string skin, output, client;
  bool force = false, windows = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option given last, without its value, fails the i + 1 test, then the skin test because it
    // starts with '-', and so ends in -1. A second folder name ends there too, since skin is
    // already set.
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) output = args[++i];
    else if (args[i] == "--client" && i + 1 < args.size()) client = args[++i];
    else if (args[i] == "--windows") windows = true;
    else if (args[i] == "--force") force = true;
    else if (skin.empty() && !args[i].empty() && args[i][0] != '-') skin = args[i];
    else return -1;
  }
  // --windows only chooses between the default templates, so it contradicts an explicit --client.
  if (skin.empty() || output.empty() || (windows && !client.empty())) return -1;
  std::vector<ZipEntry> entries;
  std::string error;
  // Collecting comes before linting because it insists on a folder: SkinPackage::Open, which the
  // lint uses, would accept a packed client as well. These entries are also the ones zipped below.
  if (!CollectSkinEntries(skin, entries, &error)) return Fail(error);
  if (!LintAndPrint(skin, true) && !force) return Fail("not packed: fix the errors above, or pack with --force");
  if (client.empty()) client = DefaultClient(windows);
  std::error_code ec;
  if (!fs::is_regular_file(client, ec)) return Fail("no client executable at " + client + " (use --client)");

  char zipTemplate[] = "/tmp/clientpack-XXXXXX";
  const int fd = mkstemp(zipTemplate);
  if (fd < 0) return Fail("cannot create a temporary file in /tmp");
  // mkstemp is needed only to reserve a unique name; WriteZip opens the path again by itself and
  // starts it afresh.
  close(fd);
  std::string note;
  const bool ok =
      WriteZip(zipTemplate, entries, &error) && AppendPackage(client, zipTemplate, output, &error, &note);
  // Runs before ok is looked at, so the temporary zip goes away after a failure too. AppendPackage
  // has read it completely by then.
  unlink(zipTemplate);
  if (!ok) return Fail(error);
  std::cout << "packed " << entries.size() << " files of " << skin << "/config onto " << client << " as " << output
            << "\n";
  if (!note.empty()) std::cout << "note: " << note << "\n";
  return 0;
}

// A name as one line of text: control characters and backslashes as C
// escapes, so a name cannot forge lines or move the terminal's cursor.
std::string EscapedName(const std::string& name) {
  std::string out;
  // The loop variable must be unsigned: where char is signed, the bytes of a UTF-8 letter would be
  // negative and count as below 0x20. As it is, bytes from 0x80 up pass through unchanged.
  for (const unsigned char c : name) {
    // Doubling the backslash keeps the output unambiguous: a name holding a backslash and an n
    // prints differently from one holding a line break.
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      // Two digits at least, so the escape character 27 becomes \x1B: four characters and the
      // terminator, which fit in hex.
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int ListCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) return -1;
  std::error_code ec;
  // Open would take a skin folder too; this command lists packed files only.
  if (!fs::is_regular_file(args[0], ec)) return Fail("no such file: " + args[0]);
  std::string error;
  auto skin = SkinPackage::Open(args[0], &error);
  if (!skin) return Fail(error);
  for (const auto& [name, size] : skin->Archive().ListEntries()) std::cout << size << "\t" << EscapedName(name) << "\n";
  return 0;
}

// An entry name that stays inside the folder it is written to: relative,
// no "." or ".." parts, no empty parts, no backslashes.
bool SafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  // Goes through the parts between slashes. "a//b" gives "a", then an empty part that ends before
  // the end of the name, and is refused. "config/" also ends in an empty part, but at the very
  // end, which marks a folder and is allowed.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "." || part == ".." || (part.empty() && end != name.size())) return false;
    start = end + 1;
  }
  return true;
}

int UnpackCommand(const std::vector<std::string>& args) {
  std::string packed, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) output = args[++i];
    else if (packed.empty() && !args[i].empty() && args[i][0] != '-') packed = args[i];
    else return -1;
  }
  if (packed.empty() || output.empty()) return -1;
  std::error_code ec;
  if (!fs::is_regular_file(packed, ec)) return Fail("no such file: " + packed);
  std::string error;
  auto skin = SkinPackage::Open(packed, &error);
  if (!skin) return Fail(error);
  const auto names = skin->EntryNames();
  // All names are checked before the first write, so one bad entry leaves the output folder
  // untouched. The check also rules out empty names, which name.back() below relies on.
  for (const auto& name : names) {
    if (!SafeEntryName(name)) return Fail("refused: the entry \"" + name + "\" would be written outside " + output);
  }
  int written = 0;
  for (const auto& name : names) {
    const fs::path target = fs::path(output) / name;
    // A trailing slash marks a folder entry: it has no data to read and is not counted in written.
    if (name.back() == '/') {
      fs::create_directories(target, ec);
      if (ec) return Fail("cannot create " + target.string() + ": " + ec.message());
      continue;
    }
    // Packages need not list folders as entries of their own, so the parent of each file is
    // created here; an existing folder is no error.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return Fail("cannot create " + target.parent_path().string() + ": " + ec.message());
    std::vector<unsigned char> data;
    if (!skin->Archive().ReadEntry(name, data)) return Fail("the entry " + name + " is damaged");
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // The stream buffers, so a full disk may show only when flushed. The flush also fails if
    // opening or writing failed before, which makes this one test cover all three.
    if (!out.flush()) return Fail("cannot write " + target.string());
    ++written;
  }
  std::cout << "unpacked " << written << " files into " << output << "\n";
  return 0;
}

int VersionCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) return -1;
  std::string error;
  auto skin = SkinPackage::Open(args[0], &error);
  if (!skin) return Fail(error);
  // The null default separates a missing key from a stored value; a missing and an empty version
  // are both refused, so a script never reads a blank line as a version.
  const char* version = skin->Config().GetString("global", "version", nullptr);
  if (!version || !*version) return Fail(args[0] + " is configured without a version ([global] version)");
  std::cout << version << "\n";
  return 0;
}

}  // namespace pack
