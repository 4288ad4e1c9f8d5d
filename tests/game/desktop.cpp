/*
 * Runs desktop programs as child processes and learns the state of X windows mostly by parsing
 * what xwininfo, xprop and xdotool print. The tray host and the window manager each own one child
 * process; their constructors poll for up to ten seconds until the program shows its effect on the
 * display, and store the outcome instead of throwing. The window queries keep no state and ask
 * again on each call, so a window that is gone usually reads as empty, zero or false.
 */
#include "desktop.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "tests/support/testsupport.h"

namespace desktop {

namespace {

std::string Id(unsigned long window) { return std::to_string(window); }

// The value after "key:" in xwininfo's report, or "".
std::string InfoField(const std::string& info, const std::string& key) {
  // The search is case-sensitive, so "Width" finds "Width: 800" and not "Border width: 0".
  const auto at = info.find(key + ":");
  if (at == std::string::npos) return "";
  const auto start = info.find_first_not_of(' ', at + key.size() + 1);
  return info.substr(start, info.find('\n', start) - start);
}

}  // namespace

Helper::Helper(const std::vector<std::string>& argv, const std::string& home, const std::string& errPath) {
  m_pid = fork();
  if (m_pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    const int err = errPath.empty() ? null : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A log file that cannot be opened falls back to /dev/null, so the program still starts.
    dup2(err < 0 ? null : err, 2);
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when exec fails. _exit skips the exit handlers and unflushed stdio buffers
    // inherited from the test, which exit would run and write a second time.
    _exit(127);
  }
}

Helper::~Helper() {
  // Running() also reaps, so a program that ended by itself gets no signal, and the wait after
  // SIGTERM leaves no zombie. Only the SIGKILL path needs its own blocking waitpid.
  if (m_pid <= 0 || !Running()) return;
  kill(m_pid, SIGTERM);
  if (!e2e::WaitUntil([this] { return !Running(); }, 2000)) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

bool Helper::Running() {
  // A reaped PID may be given to another process, so it is never asked about again and m_status
  // keeps its value.
  if (m_ended) return false;
  if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
  return !m_ended;
}

Trayer::Trayer(unsigned tint, int height) {
  char hex[8];
  // The mask keeps the number to six digits, which with the terminating zero fit the buffer:
  // 0x1FF8800 becomes "FF8800".
  std::snprintf(hex, sizeof hex, "%06X", tint & 0xFFFFFF);
  const std::vector<std::string> argv{"trayer", "--edge", "bottom", "--SetDockType", "true", "--SetPartialStrut",
                                      "true", "--height", std::to_string(height), "--widthtype", "percent",
                                      "--width", "100", "--transparent", "true", "--alpha", "0", "--tint",
                                      std::string("0x") + hex};
  char errTemplate[] = "/tmp/trayer-err.XXXXXX";
  const int errFd = mkstemp(errTemplate);
  if (errFd >= 0) close(errFd);
  const std::string errPath = errFd >= 0 ? errTemplate : "";
  // A panel that ends while starting is started once more; what it said
  // goes into the failure message if the second one ends too.
  int starts = 0;
  m_ready = e2e::WaitUntil([&] {
    if (!m_proc || !m_proc->Running()) {
      if (m_proc) {
        // Read before the restart below, since the new Helper truncates the same file.
        m_seen = "trayer ended (wait status " + std::to_string(m_proc->status()) +
                 "): " + (errPath.empty() ? std::string() : testsupport::ReadFile(errPath));
        if (starts == 2) return false;
      }
      m_proc = std::make_unique<Helper>(argv, "", errPath);
      ++starts;
      return false;
    }
    // The comma expression stores the reason and yields false, so m_seen holds the last obstacle
    // when the time runs out.
    if (!TrayHostPresent()) return m_seen = "nobody owns the tray selection", false;
    // The panel is the one trayer window whose class pair is ("panel" "trayer").
    std::smatch m;
    const std::string tree = e2e::Capture("xwininfo -root -tree 2>/dev/null");
    if (!std::regex_search(tree, m, std::regex(R"((0x[0-9a-f]+) "panel": \("panel" "trayer"\))")))
      return m_seen = "no panel window in:\n" + tree, false;
    m_panel = std::stoul(m[1].str(), nullptr, 16);
    if (!Viewable(m_panel)) return m_seen = "the panel is not viewable", false;
    return true;
  }, 10000);
  // Removes only the name; a running panel keeps writing to its open descriptor.
  if (!errPath.empty()) unlink(errPath.c_str());
}

Openbox::Openbox(const std::string& home)
    : m_proc(std::make_unique<Helper>(std::vector<std::string>{"openbox", "--sm-disable"}, home)) {
  m_ready = e2e::WaitUntil([this] {
    // The work area is awaited too, because it can appear later than the announcement.
    return m_proc->Running() &&
           e2e::Capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos &&
           !WorkArea().empty();
  }, 10000);
}

Openbox::~Openbox() {
  // Waits for the process to end first, so that it cannot set the properties again after their
  // removal.
  m_proc.reset();
  // What it announced on the root window must not outlive it: clients of a
  // later test would take the work area of a window manager that is gone.
  e2e::Run("xprop -root -remove _NET_SUPPORTING_WM_CHECK -remove _NET_WORKAREA -remove _NET_SUPPORTED 2>/dev/null");
}

bool TrayHostPresent() {
  // Needs GTK to be initialised on an X11 display.
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  return XGetSelectionOwner(x, XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False)) != None;
}

std::vector<int> WorkArea() {
  const std::string text = e2e::Capture("xprop -root _NET_WORKAREA 2>/dev/null");
  std::vector<int> area;
  const auto eq = text.find(" = ");
  if (eq == std::string::npos) return area;
  std::istringstream in(text.substr(eq + 3));
  int v;
  char comma;
  // The property lists four numbers per desktop. From "0, 0, 1600, 976, 0, 0, 1600, 976" the loop
  // takes the first four, eating the comma after each; fewer than four give an empty result.
  while (area.size() < 4 && in >> v) {
    area.push_back(v);
    in >> comma;
  }
  if (area.size() != 4) area.clear();
  return area;
}

e2e::Geometry Frame(unsigned long window) {
  const std::string info = e2e::Capture("xwininfo -id " + Id(window) + " 2>/dev/null");
  e2e::Geometry g;
  // A missing field is "", which atoi turns into 0.
  g.x = std::atoi(InfoField(info, "Absolute upper-left X").c_str());
  g.y = std::atoi(InfoField(info, "Absolute upper-left Y").c_str());
  g.width = std::atoi(InfoField(info, "Width").c_str());
  g.height = std::atoi(InfoField(info, "Height").c_str());
  return g;
}

bool Viewable(unsigned long window) {
  // X reports IsViewable only when all ancestors are mapped as well.
  return InfoField(e2e::Capture("xwininfo -id " + Id(window) + " 2>/dev/null"), "Map State") == "IsViewable";
}

bool OverrideRedirect(unsigned long window) {
  return InfoField(e2e::Capture("xwininfo -id " + Id(window) + " 2>/dev/null"), "Override Redirect State") == "yes";
}

std::string WmState(unsigned long window) {
  const std::string text = e2e::Capture("xprop -id " + Id(window) + " WM_STATE 2>/dev/null");
  const auto at = text.find("window state: ");
  if (at == std::string::npos) return "";
  // 14 is the length of "window state: ".
  const auto start = at + 14;
  return text.substr(start, text.find('\n', start) - start);
}

std::string NetWmState(unsigned long window) {
  const std::string text = e2e::Capture("xprop -id " + Id(window) + " _NET_WM_STATE 2>/dev/null");
  const auto eq = text.find(" = ");
  if (eq == std::string::npos) return "";
  std::string atoms = text.substr(eq + 3);
  // Each comma becomes a space beside the one already there, and the final newline becomes one
  // too: "A, B" ends up as "A  B ". Search the result for an atom rather than comparing it whole.
  for (char& c : atoms)
    if (c == ',' || c == '\n') c = ' ';
  return atoms;
}

bool IsDialog(unsigned long window) {
  return e2e::Capture("xprop -id " + Id(window) + " _NET_WM_WINDOW_TYPE 2>/dev/null").find("_NET_WM_WINDOW_TYPE_DIALOG") !=
         std::string::npos;
}

std::vector<unsigned long> Subtree(unsigned long window) {
  // The report's heading names the window itself after some text, which the pattern below does not
  // match, so its ID is put in here.
  std::vector<unsigned long> ids{window};
  const std::string tree = e2e::Capture("xwininfo -tree -id " + Id(window) + " 2>/dev/null");
  // Descendants are the indented lines that start with a window ID.
  static const std::regex line(R"(\n\s+(0x[0-9a-f]+) )");
  for (auto it = std::sregex_iterator(tree.begin(), tree.end(), line); it != std::sregex_iterator(); ++it) {
    ids.push_back(std::stoul((*it)[1].str(), nullptr, 16));
  }
  return ids;
}

std::vector<unsigned long> VisibleWindowsOf(pid_t pid) {
  std::vector<unsigned long> windows;
  std::istringstream in(e2e::Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
  unsigned long id;
  while (in >> id) windows.push_back(id);
  return windows;
}

void KeysTo(unsigned long window, const std::string& keys) {
  // Without a --window option the keys go to whatever has the focus, hence the --sync wait before
  // them. Several keys can be given separated by spaces.
  e2e::Run("xdotool windowfocus --sync " + Id(window) + " key --delay 30 " + keys);
}

}  // namespace desktop
