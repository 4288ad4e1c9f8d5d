/*
 * Creates, reads and finds .desktop launchers as GLib key files, and stores the icon they show.
 * CreateNew is the one writer: CreateShortcut reduces its errno to a bool, while CreateIfFree
 * keeps EEXIST apart so that the placement loop can try another name. Writing and reading mirror
 * each other: ExecValue's quoting goes through the key file's own escaping, and ReadShortcutTarget
 * undoes both layers to get back the path HasDesktopShortcut compares. A change on one side needs
 * its match on the other.
 */
#include "package/shortcut.h"

#include "package/shortcutbackend.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bitmap.h"

namespace shortcut {

namespace {
constexpr const char* kGroup = "Desktop Entry";
constexpr int kMaxExamined = 1001;

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}
}  // namespace

std::string DesktopFolder() {
  // GLib owns this string, so it is copied and never freed here; the fallback below is our own
  // allocation.
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  if (dir) return dir;
  g_autofree gchar* fallback = g_build_filename(g_get_home_dir(), "Desktop", nullptr);
  return fallback;
}

// /opt/a$b becomes "/opt/a\$b", and /opt/50%/Game becomes env "/opt/50%%/Game". Only the
// shell-style layer is applied here; g_key_file_set_string adds the key file's escaping later.
std::string ExecValue(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return path.find('%') == std::string::npos ? quoted : "env " + quoted;
}

// `target` is left untouched on failure. Arguments after the program are ignored, so a launcher
// that passes options still names its program.
bool ReadShortcutTarget(const std::string& shortcutPath, std::string& target) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_file(file, shortcutPath.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  // get_string undoes the value escapes (\\, \s, \n ...); the shell-style
  // quoting of Exec is undone by the argument parser.
  g_autofree gchar* exec = g_key_file_get_string(file, kGroup, "Exec", nullptr);
  g_auto(GStrv) argv = nullptr;
  gint argc = 0;
  if (!exec || !g_shell_parse_argv(exec, &argc, &argv, nullptr) || argc < 1) return false;
  // `env` is skipped only with exactly one argument: env "/opt/50%%/Game" names the path, while
  // env A=1 /opt/Game has three words and yields "env".
  const char* named = std::strcmp(argv[0], "env") == 0 && argc == 2 ? argv[1] : argv[0];
  std::string program;
  for (const char* p = named; *p; ++p) {
    program += *p;
    if (p[0] == '%' && p[1] == '%') ++p;  // "%%" is a literal "%"
  }
  target = program;
  return true;
}

// Paths are compared byte for byte, so a launcher reaching the same program through a link is no
// match. An unreadable launcher is passed over.
bool HasDesktopShortcut(const char* executablePath, const char* desktopFolder) {
  if (!executablePath || !desktopFolder) return false;
  DIR* dir = opendir(desktopFolder);
  if (!dir) return false;
  bool found = false;
  int examined = 0;
  while (!found && examined < kMaxExamined) {
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (!EndsWith(name, ".desktop")) continue;
    // Names without the suffix do not use up the limit, so a launcher listed after thousands of
    // other files is still examined.
    ++examined;
    std::string target;
    if (ReadShortcutTarget(std::string(desktopFolder) + "/" + name, target) && target == executablePath) found = true;
  }
  closedir(dir);
  return found;
}

namespace {

// 0, or the errno of the failure: EEXIST when the name is taken.
int CreateNew(const std::string& targetPath, const std::string& shortcutPath, const ShortcutLook& look) {
  g_autofree gchar* folder = g_path_get_dirname(shortcutPath.c_str());
  if (g_mkdir_with_parents(folder, 0755) != 0) return errno;

  g_autofree gchar* workDir = g_path_get_dirname(targetPath.c_str());
  g_autofree gchar* display = g_filename_display_basename(targetPath.c_str());
  std::string name = look.name;
  if (name.empty()) name = BaseName(display);
  if (name.empty()) name = display;
  // A key file must be UTF-8, or no desktop (nor ReadShortcutTarget) reads it.
  g_autofree gchar* validName = g_utf8_make_valid(name.c_str(), -1);

  g_autoptr(GKeyFile) file = g_key_file_new();
  g_key_file_set_string(file, kGroup, "Type", "Application");
  // set_string escapes line breaks, tabs, backslashes and leading blanks:
  // no name can end the line and add a key of its own.
  g_key_file_set_string(file, kGroup, "Name", validName);
  g_key_file_set_string(file, kGroup, "Exec", ExecValue(targetPath).c_str());
  g_key_file_set_string(file, kGroup, "Path", workDir);
  if (!look.iconPath.empty()) g_key_file_set_string(file, kGroup, "Icon", look.iconPath.c_str());
  g_key_file_set_boolean(file, kGroup, "Terminal", FALSE);
  gsize length = 0;
  g_autofree gchar* text = g_key_file_to_data(file, &length, nullptr);

  // O_EXCL: neither a file nor a link of that name is ever written through.
  const int fd = open(shortcutPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The first error is the one kept: later steps are skipped, but the descriptor is still closed.
  int error = 0;
  // A short write moves `done` on by what was taken; EINTR leaves it, so the same bytes are sent
  // again.
  for (gsize done = 0; done < length && error == 0;) {
    const ssize_t n = write(fd, text + done, length - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<gsize>(n);
  }
  // Desktops start only launchers marked executable.
  if (error == 0 && fchmod(fd, 0755) != 0) error = errno;
  // close can report a write error that was delayed until now.
  if (close(fd) != 0 && error == 0) error = errno;
  // The exclusive open succeeded, so this removes only the file made above and frees its name for
  // another try.
  if (error != 0) unlink(shortcutPath.c_str());
  return error;
}

void ReportWriteFailure(const std::string& shortcutPath, int error) {
  std::fprintf(stderr, "desktop shortcut: cannot write %s: %s\n", shortcutPath.c_str(), g_strerror(error));
}

}  // namespace

bool CreateShortcut(const std::string& targetPath, const std::string& shortcutPath, const char* iconPath) {
  return CreateShortcut(targetPath, shortcutPath, ShortcutLook{{}, iconPath ? iconPath : ""});
}

bool CreateShortcut(const std::string& targetPath, const std::string& shortcutPath, const ShortcutLook& look) {
  const int error = CreateNew(targetPath, shortcutPath, look);
  if (error != 0 && error != EEXIST) ReportWriteFailure(shortcutPath, error);
  return error == 0;
}

const char kIconFileName[] = "icon.png";

bool WriteShortcutIcon(const std::vector<unsigned char>& png, const std::string& iconPath) {
  // Desktops read PNG icons; a damaged logo would show as a broken picture.
  if (!fw::PngSize(png.data(), png.size()) || !fw::DecodeImage(png.data(), png.size())) {
    std::fprintf(stderr, "desktop shortcut: the package's logo is no PNG picture; the shortcut has no icon\n");
    return false;
  }
  g_autofree gchar* old = nullptr;
  gsize oldLength = 0;
  // The lengths are compared first, which also keeps memcmp inside both buffers.
  if (g_file_get_contents(iconPath.c_str(), &old, &oldLength, nullptr) && oldLength == png.size() &&
      std::memcmp(old, png.data(), png.size()) == 0)
    return true;
  g_autofree gchar* folder = g_path_get_dirname(iconPath.c_str());
  g_autoptr(GError) error = nullptr;
  if (g_mkdir_with_parents(folder, 0700) != 0) {
    // Saved before fprintf, which may change errno itself.
    const int code = errno;
    std::fprintf(stderr, "desktop shortcut: cannot create the folder %s for its icon: %s\n", folder, g_strerror(code));
    return false;
  }
  // Written aside and renamed over: a desktop never reads half a picture.
  if (!g_file_set_contents(iconPath.c_str(), reinterpret_cast<const gchar*>(png.data()),
                           static_cast<gssize>(png.size()), &error)) {
    std::fprintf(stderr, "desktop shortcut: cannot write its icon: %s\n", error->message);
    return false;
  }
  return true;
}

namespace backend {

const char kSeparator[] = "/";
const char kExtension[] = ".desktop";

// Linux names are case-sensitive and nothing is normalised: /a/b and /a/b/ count as different.
bool SamePath(const std::string& a, const std::string& b) { return a == b; }

// A taken name is passed on without a message, since the caller just moves to the next one.
Written CreateIfFree(const std::string& targetPath, const std::string& path, const ShortcutLook& look) {
  const int error = CreateNew(targetPath, path, look);
  if (error == EEXIST) return Written::kTaken;
  if (error != 0) ReportWriteFailure(path, error);
  return error == 0 ? Written::kCreated : Written::kFailed;
}

}  // namespace backend

}  // namespace shortcut
