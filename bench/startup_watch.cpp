// startup_watch: starts one program and times, from its exec, when its first
// toplevel window is mapped on the X display, when every toplevel it has
// mapped has been drawn into, and when the page it shows reports that it has
// loaded. It serves that page itself so all times come from one clock
// (CLOCK_MONOTONIC) in one process:
//
//   startup_watch --port P --root DIR [--timeout S] [--settle-ms MS] [--log FILE] -- PROGRAM ARGS...
//
// Files under DIR are served on 127.0.0.1:P. A request for /loaded (the page
// asks for it from its load handler) marks the load. The run ends when both
// events are seen, when the program exits or when the timeout passes; the
// program's process group is then ended. One line goes to standard output:
//
//   status=loaded|exited|timeout map_ms=N|- paint_ms=N|- load_ms=N|- page_ms=N|-
//   size=WxH|- rss_kb=N|- pss_kb=N|- procs=N exit=CODE|-
//
// paint_ms: the first moment every toplevel of the program mapped so far has
// had its contents drawn (XDamage), so a picture window and a layer mapped
// together count once both show. page_ms is what the page itself sent as
// ?t=: its own time from navigation start to the load event. rss_kb is the
// started process's resident set, pss_kb the proportional set size of it and
// every process it started (web processes), summed over `procs` processes;
// both are read --settle-ms (default 500) after the load, so that the
// engine's start-up allocations count and a second page area has loaded.
//
// The program gets MC_TRACE_T0=<exec time in CLOCK_MONOTONIC ns> in its
// environment: a trace build prints its phases relative to that.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <dirent.h>

#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "startup_watch: %s\n", text.c_str());
  std::exit(2);
}

// Windows can vanish between an event and our question about them.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: the fields after it
  // start behind the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

// The window's process is the started program or one it started.
bool BelongsTo(pid_t windowPid, pid_t program) {
  for (int depth = 0; windowPid > 1 && depth < 8; ++depth) {
    if (windowPid == program) return true;
    windowPid = ParentOf(windowPid);
  }
  return false;
}

std::optional<pid_t> WindowPid(Display* display, Window window, Atom netWmPid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<pid_t> pid;
  if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 1) {
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// A minimal HTTP/1.0 file server: GET only, one response per connection.
class PageServer {
 public:
  PageServer(int port, std::string root) : m_root(std::move(root)) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen < 0) Fail("socket: " + std::string(std::strerror(errno)));
    const int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      Fail("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
    if (listen(m_listen, 64) != 0) Fail("listen: " + std::string(std::strerror(errno)));
  }
  ~PageServer() {
    for (auto& [fd, request] : m_connections) close(fd);
    close(m_listen);
  }

  const std::string& PageMs() const { return m_pageMs; }

  void AddPollFds(std::vector<pollfd>& fds) const {
    fds.push_back({m_listen, POLLIN, 0});
    for (auto& [fd, request] : m_connections) fds.push_back({fd, POLLIN, 0});
  }

  // Accepts and answers what is ready; returns true when the load beacon came.
  bool Serve() {
    bool beacon = false;
    for (;;) {
      const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      m_connections[fd];
    }
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      char buffer[4096];
      const ssize_t n = read(it->first, buffer, sizeof buffer);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        ++it;
        continue;
      }
      if (n > 0) {
        it->second.append(buffer, static_cast<size_t>(n));
        if (it->second.find("\r\n\r\n") == std::string::npos && it->second.size() < 65536) {
          ++it;
          continue;
        }
        beacon |= Answer(it->first, it->second);
      }
      close(it->first);
      it = m_connections.erase(it);
    }
    return beacon;
  }

 private:
  static void WriteAll(int fd, const std::string& data) {
    // Answers are small; waiting for the socket here keeps the server simple.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  static std::string Response(const char* status, const char* type, const std::string& body) {
    // no-store: every run fetches the page afresh, whatever the caches hold.
    return std::string("HTTP/1.0 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
  }

  static const char* ContentType(const std::string& path) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html; charset=utf-8"}, {".txt", "text/plain; charset=utf-8"}, {".png", "image/png"},
        {".js", "text/javascript"},            {".css", "text/css"}};
    const auto dot = path.rfind('.');
    if (dot != std::string::npos) {
      const auto found = types.find(path.substr(dot));
      if (found != types.end()) return found->second;
    }
    return "application/octet-stream";
  }

  bool Answer(int fd, const std::string& request) {
    char method[16] = {}, target[2048] = {};
    if (std::sscanf(request.c_str(), "%15s %2047s", method, target) != 2 || std::strcmp(method, "GET") != 0) {
      WriteAll(fd, Response("405 Method Not Allowed", "text/plain", "GET only\n"));
      return false;
    }
    std::string path = target;
    const std::string query = path.find('?') == std::string::npos ? "" : path.substr(path.find('?') + 1);
    path = path.substr(0, path.find_first_of("?#"));
    if (path == "/loaded") {
      if (query.compare(0, 2, "t=") == 0) {
        const std::string t = query.substr(2, query.find('&') - 2);
        if (!t.empty() && t.find_first_not_of("0123456789.") == std::string::npos) m_pageMs = t;
      }
      WriteAll(fd, Response("204 No Content", "text/plain", ""));
      return true;
    }
    std::string body;
    if (path.find("..") == std::string::npos && !path.empty() && path[0] == '/') {
      std::ifstream file(m_root + path, std::ios::binary);
      struct stat info{};
      if (file && stat((m_root + path).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        WriteAll(fd, Response("200 OK", ContentType(path), body));
        return false;
      }
    }
    WriteAll(fd, Response("404 Not Found", "text/plain", "not found\n"));
    return false;
  }

  std::string m_root;
  std::string m_pageMs = "-";
  int m_listen = -1;
  std::map<int, std::string> m_connections;  // open connection -> request so far
};

// A field of /proc/PID/<file> such as "VmRSS:" or "Pss:", in kB.
std::optional<long> ProcKb(pid_t pid, const char* file, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, keyLength, key) == 0) return std::atol(line.c_str() + keyLength);
  }
  return std::nullopt;
}

struct Memory {
  std::optional<long> rssKb, pssKb;
  int processes = 0;
};

// The program's resident set and the proportional set of its process tree.
Memory MeasureMemory(pid_t program) {
  Memory memory;
  memory.rssKb = ProcKb(program, "status", "VmRSS:");
  DIR* proc = opendir("/proc");
  if (!proc) return memory;
  long pss = 0;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0 || !BelongsTo(pid, program)) continue;
    if (const auto kb = ProcKb(pid, "smaps_rollup", "Pss:")) {
      pss += *kb;
      ++memory.processes;
    }
  }
  closedir(proc);
  if (memory.processes > 0) memory.pssKb = pss;
  return memory;
}

std::string Kb(const std::optional<long>& value) { return value ? std::to_string(*value) : "-"; }

std::string Ms(const std::optional<double>& value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", *value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string root, log = "/dev/null";
  double timeoutS = 30, settleMs = 500;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) Fail("missing value after " + arg);
    if (arg == "--port") port = std::atoi(argv[++i]);
    else if (arg == "--root") root = argv[++i];
    else if (arg == "--timeout") timeoutS = std::atof(argv[++i]);
    else if (arg == "--log") log = argv[++i];
    else if (arg == "--settle-ms") settleMs = std::atof(argv[++i]);
    else Fail("unknown option " + arg);
  }
  if (port <= 0 || root.empty() || i >= argc)
    Fail("usage: startup_watch --port P --root DIR [--timeout S] [--settle-ms MS] [--log FILE] -- PROGRAM ARGS...");

  Display* display = XOpenDisplay(nullptr);
  if (!display) Fail("cannot open the X display (DISPLAY unset?)");
  XSetErrorHandler(IgnoreXErrors);
  fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
  const Window root_window = DefaultRootWindow(display);
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) Fail("the X server has no DAMAGE extension");
  // Maps of the root's children, and creations so each new toplevel can be
  // watched itself: under a reparenting window manager its own MapNotify no
  // longer reaches the root.
  XSelectInput(display, root_window, SubstructureNotifyMask);
  XSync(display, False);

  PageServer server(port, root);

  const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) Fail("cannot write " + log);

  const double start = NowMs();
  const pid_t child = fork();
  if (child < 0) Fail("fork: " + std::string(std::strerror(errno)));
  if (child == 0) {
    setpgid(0, 0);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    const std::string t0 = std::to_string(static_cast<long long>(start * 1e6));
    setenv("MC_TRACE_T0", t0.c_str(), 1);
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "startup_watch: cannot run %s: %s\n", argv[i], std::strerror(errno));
    _exit(127);
  }
  setpgid(child, child);
  close(output);

  std::optional<double> mapped, painted, loaded;
  Window window = None;
  // Every new toplevel is watched for drawing; those of the program that are
  // mapped must all be drawn for the picture to count as painted.
  std::map<Window, Damage> damages;
  std::set<Window> mappedOwn, drawn;
  std::string size = "-", status = "timeout", exitText = "-";
  const double deadline = start + timeoutS * 1e3;
  while (!(mapped && painted && loaded)) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify && event.xcreatewindow.parent == root_window &&
          !event.xcreatewindow.override_redirect) {
        XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
        damages[event.xcreatewindow.window] =
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
      } else if (event.type == MapNotify && !event.xmap.override_redirect && !painted) {
        const double at = NowMs();
        const auto pid = WindowPid(display, event.xmap.window, netWmPid);
        if (pid && BelongsTo(*pid, child)) {
          if (!mapped) {
            mapped = at - start;
            window = event.xmap.window;
          }
          mappedOwn.insert(event.xmap.window);
        }
      } else if (event.type == damageEvent + XDamageNotify) {
        const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
        const double at = NowMs();
        XDamageSubtract(display, damage->damage, None, None);
        drawn.insert(damage->drawable);
        if (!painted && !mappedOwn.empty()) {
          bool all = true;
          for (Window w : mappedOwn) all = all && drawn.count(w);
          if (all) painted = at - start;
        }
      }
    }
    if (server.Serve() && !loaded) loaded = NowMs() - start;
    if (mapped && painted && loaded) {
      status = "loaded";
      break;
    }

    int wstatus = 0;
    if (waitpid(child, &wstatus, WNOHANG) == child) {
      status = "exited";
      exitText = WIFEXITED(wstatus) ? std::to_string(WEXITSTATUS(wstatus))
                                    : "signal" + std::to_string(WTERMSIG(wstatus));
      break;
    }
    const double left = deadline - NowMs();
    if (left <= 0) break;

    std::vector<pollfd> fds{{ConnectionNumber(display), POLLIN, 0}};
    server.AddPollFds(fds);
    // Short waits also notice the program's exit soon enough.
    poll(fds.data(), fds.size(), static_cast<int>(left < 20 ? left + 1 : 20));
  }

  Memory memory;
  if (status == "loaded") {
    const double settleUntil = NowMs() + settleMs;
    for (double left = settleMs; left > 0; left = settleUntil - NowMs()) {
      std::vector<pollfd> fds;
      server.AddPollFds(fds);
      poll(fds.data(), fds.size(), static_cast<int>(left) + 1);
      server.Serve();  // later requests of the pages are still answered
    }
    memory = MeasureMemory(child);
  }

  // The size the window has settled on, not the one it was mapped with.
  XWindowAttributes attributes{};
  if (window != None && XGetWindowAttributes(display, window, &attributes))
    size = std::to_string(attributes.width) + "x" + std::to_string(attributes.height);

  // End the program with everything it started in its group (web processes).
  kill(-child, SIGTERM);
  for (int tries = 0; tries < 100; ++tries) {
    if (kill(-child, 0) != 0) break;
    waitpid(child, nullptr, WNOHANG);
    usleep(20000);
  }
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);

  std::printf("status=%s map_ms=%s paint_ms=%s load_ms=%s page_ms=%s size=%s rss_kb=%s pss_kb=%s procs=%d exit=%s\n",
              status.c_str(), Ms(mapped).c_str(), Ms(painted).c_str(), Ms(loaded).c_str(), server.PageMs().c_str(),
              size.c_str(), Kb(memory.rssKb).c_str(), Kb(memory.pssKb).c_str(), memory.processes, exitText.c_str());
  XCloseDisplay(display);
  return 0;
}
