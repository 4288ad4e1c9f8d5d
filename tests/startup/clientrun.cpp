/*
 * Starts a client process and polls its X windows until it exits, shows a window of its own or
 * runs out of time, then reports how it ended. Each poll first tries to reap the process, then
 * checks the deadline, then walks the window tree for viewable windows that carry the client's
 * pid. A window titled with the start-up caption is recorded and asked to close, while one with
 * another title ends the run with SIGKILL. Each run opens its own display connection, but the X
 * error handler is shared by the whole process.
 */
#include "clientrun.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "tests/support/testsupport.h"

namespace corpus {

namespace {

// Windows vanish between listing and asking about them; that is no failure.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

struct DisplayClose {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

struct ShownWindow {
  Window id;
  std::string name;
};

class Screen {
 public:
  Screen() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    m_pidAtom = XInternAtom(m_display.get(), "_NET_WM_PID", False);
    m_nameAtom = XInternAtom(m_display.get(), "_NET_WM_NAME", False);
    m_utf8 = XInternAtom(m_display.get(), "UTF8_STRING", False);
    m_protocols = XInternAtom(m_display.get(), "WM_PROTOCOLS", False);
    m_delete = XInternAtom(m_display.get(), "WM_DELETE_WINDOW", False);
  }
  bool ok() const { return m_display != nullptr; }

  // Mapped windows of process `pid`, at any depth (a window manager may frame them).
  std::vector<ShownWindow> WindowsOf(pid_t pid) {
    std::vector<ShownWindow> shown;
    Collect(DefaultRootWindow(m_display.get()), pid, shown);
    return shown;
  }

  // What a window manager sends when the user closes a window.
  void RequestClose(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = m_protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(m_delete);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display.get(), w, False, NoEventMask, &ev);
    // XSendEvent only queues the request in Xlib's buffer; the flush sends it before the caller
    // goes to sleep.
    XFlush(m_display.get());
  }

 private:
  // Goes depth first, adding a parent before its children. A window that is not viewable is
  // skipped with its whole subtree, as nothing below it can be viewable.
  void Collect(Window w, pid_t pid, std::vector<ShownWindow>& shown) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display.get(), w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      const Window c = children[i];
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(m_display.get(), c, &attributes) || attributes.map_state != IsViewable) continue;
      // A window that vanishes between these requests (a closed box of a
      // client that is exiting) has no name to read and is left out.
      if (PidOf(c) == pid)
        if (auto name = NameOf(c)) shown.push_back({c, std::move(*name)});
      Collect(c, pid, shown);
    }
    if (children) XFree(children);
  }

  long PidOf(Window w) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(m_display.get(), w, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && format == 32) {
      // Xlib returns format 32 items as longs, even where a long has 64 bits. Without such a
      // property the result stays -1, which matches no process.
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }

  // Its name, empty if it has none; nothing if the window is gone.
  std::optional<std::string> NameOf(Window w) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes of the name.
    if (XGetWindowProperty(m_display.get(), w, m_nameAtom, 0, 1024, False, m_utf8, &type, &format, &items, &after,
                           &data) != Success)
      return std::nullopt;
    std::string name;
    if (data) {
      name.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    return name;
  }

  std::unique_ptr<Display, DisplayClose> m_display;
  Atom m_pidAtom = 0, m_nameAtom = 0, m_utf8 = 0, m_protocols = 0, m_delete = 0;
};

const char* const kStartupCaption = "启动失败";

}  // namespace

ClientRun RunClient(const std::string& exe, const std::string& cwd, const std::string& home, int timeoutSeconds) {
  // Xlib's default handler ends the process on a protocol error. The static initialiser runs once,
  // even when several threads enter together.
  static const bool handlerSet = (XSetErrorHandler(IgnoreXErrors), true);
  (void)handlerSet;
  ClientRun run;
  Screen screen;
  if (!screen.ok()) {
    run.err = "no X display";
    return run;
  }
  const std::string errPath = cwd + "/.client-stderr";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = testsupport::StartClient(exe, cwd, home, "/dev/null", errPath);
  const auto deadline = start + std::chrono::seconds(timeoutSeconds);
  std::set<Window> closed;
  int status = 0;
  rusage usage{};
  bool killedByTest = false;
  while (true) {
    // Tried before the deadline, so a client that has already ended is not reported as timed out.
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      killedByTest = true;
      wait4(pid, &status, 0, &usage);
      break;
    }
    for (const ShownWindow& w : screen.WindowsOf(pid)) {
      // A window without a name also differs from the caption and so counts as the client's own.
      if (w.name != kStartupCaption) {
        if (!run.windows) run.window = std::to_string(w.id) + " \"" + w.name + "\"";
        run.windows = true;
        continue;
      }
      // A box can still be listed in later polls while it closes; the set keeps it to one caption
      // and one request.
      if (closed.insert(w.id).second) {
        run.boxes.push_back(w.name);
        screen.RequestClose(w.id);
      }
    }
    if (run.windows) {
      kill(pid, SIGKILL);
      killedByTest = true;
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKb = usage.ru_maxrss;
  // An exit with 1 gives exitCode 1 and signal 0; a segmentation fault gives signal 11 and no
  // exitCode; the test's own SIGKILL leaves both unset. A SIGKILL from elsewhere is still reported
  // as 9.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status) && !(killedByTest && WTERMSIG(status) == SIGKILL)) run.signal = WTERMSIG(status);
  run.err = testsupport::ReadFile(errPath);
  return run;
}

}  // namespace corpus
