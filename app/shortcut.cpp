/*
 * Finds, reads and writes .desktop files through GLib's key-file functions. Writing and reading
 * mirror each other: QuoteExec quotes the path, the key file escapes that value again, and
 * ReadShortcutTarget undoes both in reverse order. HasDesktopShortcut can therefore compare plain
 * paths.
 */
#include "app/shortcut.h"

#include <dirent.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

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
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  if (dir) return dir;
  // GLib owns the configured folder's string, but this one is ours: it is freed on return, after
  // the std::string has copied it.
  g_autofree gchar* fallback = g_build_filename(g_get_home_dir(), "Desktop", nullptr);
  return fallback;
}

// For example, /opt/a$b 5% becomes "/opt/a\$b 5%%", with the surrounding quotes part of the value.
std::string QuoteExec(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

bool ReadShortcutTarget(const std::string& shortcutPath, std::string& target) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_file(file, shortcutPath.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  // get_string undoes the value escapes (\\, \s, \n ...); the shell-style
  // quoting of Exec is undone by the argument parser.
  g_autofree gchar* exec = g_key_file_get_string(file, kGroup, "Exec", nullptr);
  g_auto(GStrv) argv = nullptr;
  if (!exec || !g_shell_parse_argv(exec, nullptr, &argv, nullptr) || !argv[0]) return false;
  std::string program;
  for (const char* p = argv[0]; *p; ++p) {
    program += *p;
    if (p[0] == '%' && p[1] == '%') ++p;  // "%%" is a literal "%"
  }
  // Assigned only on success, so a failed read leaves the caller's string as it was.
  target = program;
  return true;
}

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
    // Only .desktop files count towards the limit; other names are passed over freely.
    ++examined;
    std::string target;
    // The match is on the exact text: a link or another spelling of the same path does not count.
    // An unreadable file is skipped.
    if (ReadShortcutTarget(std::string(desktopFolder) + "/" + name, target) && target == executablePath) found = true;
  }
  closedir(dir);
  return found;
}

bool CreateShortcut(const std::string& targetPath, const std::string& shortcutPath, const char* iconPath) {
  g_autofree gchar* folder = g_path_get_dirname(shortcutPath.c_str());
  // A folder that cannot be created shows up as the failed save below.
  g_mkdir_with_parents(folder, 0755);

  g_autofree gchar* workDir = g_path_get_dirname(targetPath.c_str());
  g_autofree gchar* display = g_filename_display_basename(targetPath.c_str());
  std::string name = BaseName(display);
  // Keeps the Name entry filled when BaseName yields nothing.
  if (name.empty()) name = display;

  g_autoptr(GKeyFile) file = g_key_file_new();
  g_key_file_set_string(file, kGroup, "Type", "Application");
  g_key_file_set_string(file, kGroup, "Name", name.c_str());
  g_key_file_set_string(file, kGroup, "Exec", QuoteExec(targetPath).c_str());
  g_key_file_set_string(file, kGroup, "Path", workDir);
  if (iconPath) g_key_file_set_string(file, kGroup, "Icon", iconPath);
  g_key_file_set_boolean(file, kGroup, "Terminal", FALSE);
  const bool ok = g_key_file_save_to_file(file, shortcutPath.c_str(), nullptr);
  // Desktops start only launchers marked executable.
  if (ok) g_chmod(shortcutPath.c_str(), 0755);
  return ok;
}

}  // namespace shortcut
