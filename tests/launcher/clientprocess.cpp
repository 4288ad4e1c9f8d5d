/*
 * Starts the client under test as a child process and drives it from outside with xdotool, while
 * GDK in the test process reads the screen. Client owns the child and a temporary folder for its
 * output; Running reaps the child and records its status, which Wait and the destructor build on.
 * Timed waits go through WaitUntil, which also handles the test's own GTK events, so that Backdrop
 * can draw and count clicks. GTK must be initialised before the pixel functions or Backdrop are
 * used.
 */
#include "tests/launcher/clientprocess.h"

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/testsupport.h"

namespace e2e {

std::string Capture(const std::string& command) { return testsupport::Capture(command); }

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Pending events are drained first, then `done` is asked, then the clock: even with `ms` 0 the
// condition is tested once.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Client::Client(const std::string& exe, const std::string& cwd, const std::string& home,
               const std::vector<testsupport::EnvChange>& env) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char templ[] = "/tmp/e2e-io-XXXXXX";
  m_io = mkdtemp(templ);
  const std::string out = m_io + "/out", err = m_io + "/err";
  m_pid = testsupport::StartClient(exe, cwd, home, out, err, env);
}

Client::~Client() {
  // kill with pid -1 would signal every process the user may signal, hence the first test. Running
  // reaps a child that has already ended, so its old pid is not signalled.
  if (m_pid > 0 && Running()) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  Run("rm -rf '" + m_io + "'");
}

bool Client::Running() {
  // A child can be reaped only once; a second waitpid would fail and make the ended process look
  // alive.
  if (m_ended) return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_ended = true;
    // Death by a signal is reported as a shell does: SIGTERM (15) gives 143.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int Client::Wait(int ms) {
  // The poll's result can be dropped because Running sets m_ended and m_status as it reaps.
  WaitUntil([this] { return !Running(); }, ms);
  return m_ended ? m_status : -1;
}

std::vector<unsigned long> Client::VisibleWindows() const {
  std::vector<unsigned long> windows;
  std::istringstream in(Capture("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " 2>/dev/null"));
  unsigned long id;
  while (in >> id) windows.push_back(id);
  return windows;
}

std::string Client::Out() const { return testsupport::ReadFile(m_io + "/out"); }
std::string Client::Err() const { return testsupport::ReadFile(m_io + "/err"); }

Geometry WindowGeometry(unsigned long window) {
  Geometry g;
  const std::string text = Capture("xdotool getwindowgeometry --shell " + std::to_string(window) + " 2>/dev/null");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    // "WIDTH=858" splits at index 5 into the key and 858. Keys that never appear leave their
    // fields at 0.
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

std::string WindowName(unsigned long window) {
  std::string name = Capture("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

unsigned ScreenPixel(int x, int y) {
  g_autoptr(GdkPixbuf) pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!pb) return 0xFFFFFFFF;
  const guchar* p = gdk_pixbuf_read_pixels(pb);
  // Bytes 1E, 3C, C8 become 0x1E3CC8.
  return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
}

bool ScreenPixelIs(int x, int y, unsigned rgb, int tolerance) {
  const unsigned got = ScreenPixel(x, y);
  // Each channel is compared on its own: with tolerance 2, 0x80 matches 0x82 but not 0x83.
  for (int shift : {0, 8, 16}) {
    const int a = (got >> shift) & 0xFF, b = (rgb >> shift) & 0xFF;
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

void SaveScreen(const std::string& path) {
  GdkWindow* root = gdk_get_default_root_window();
  g_autoptr(GdkPixbuf) pb = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (pb) gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
}

void Click(int x, int y, int button, int times) {
  const std::string at = std::to_string(x) + " " + std::to_string(y);
  // A synchronous move to where the pointer already is waits for motion that never comes.
  const std::string where = Capture("xdotool getmouselocation --shell 2>/dev/null");
  // The newline belongs to the match, otherwise X=80 would also be found in X=800.
  const bool there = where.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
                     where.find("Y=" + std::to_string(y) + "\n") != std::string::npos;
  Run("xdotool " + (there ? std::string() : "mousemove --sync " + at + " ") + "click --repeat " +
      std::to_string(times) + " --delay 80 " + std::to_string(button));
}

// The names stay unquoted so that the shell splits "Return Escape" into two keys.
void Keys(const std::string& keys) { Run("xdotool key --delay 30 " + keys); }

int Backdrop::OnPress(void*, void*, void* self) {
  ++static_cast<Backdrop*>(self)->m_clicks;
  return TRUE;
}

int Backdrop::OnDraw(void*, void* cr, void* self) {
  const unsigned rgb = static_cast<Backdrop*>(self)->m_rgb;
  // Cairo takes channels from 0 to 1: 0x008080 becomes 0, 0.502, 0.502.
  cairo_set_source_rgb(static_cast<cairo_t*>(cr), ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
  cairo_paint(static_cast<cairo_t*>(cr));
  return TRUE;
}

Backdrop::Backdrop(unsigned rgb) : m_rgb(rgb) {
  // A popup window bypasses the window manager, which therefore neither decorates nor places it.
  GtkWidget* w = gtk_window_new(GTK_WINDOW_POPUP);
  m_window = w;
  gtk_window_move(GTK_WINDOW(w), 0, 0);
  gtk_window_resize(GTK_WINDOW(w), gdk_window_get_width(gdk_get_default_root_window()), gdk_window_get_height(gdk_get_default_root_window()));
  gtk_widget_set_app_paintable(w, TRUE);
  gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnPress), this);
  g_signal_connect(w, "draw", G_CALLBACK(OnDraw), this);
  gtk_widget_show(w);
  // Waits for the colour to reach the screen, so that windows opened later come after it.
  WaitUntil([this] { return ScreenPixelIs(5, 5, m_rgb); }, 5000);
}

Backdrop::~Backdrop() {
  // The handlers hold `this`, so they go before the window and the object do.
  g_signal_handlers_disconnect_by_data(m_window, this);
  gtk_widget_destroy(static_cast<GtkWidget*>(m_window));
  // One pass over the pending events, without sleeping.
  WaitUntil([] { return true; }, 0);
}

}  // namespace e2e
