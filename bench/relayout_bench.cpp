// How the game window repaints when its state changes: the full-screen round
// trip and maximize/restore. For each transition it counts the frame's draw
// passes until the window settles, and samples the screen every few
// milliseconds at a title-bar pixel and a page pixel, counting samples that
// show neither the frame, nor the page, nor (while the window is restored)
// the desktop beneath: an unpainted frame would show there. Last, it counts
// the frame's repaints while the page animates.
//
//   build/bin/game_relayout_bench [rounds]     (needs an X display)
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "package/launcherconfig.h"
#include "game/gamedialog.h"
#include "platform/text.h"
#include "tests/support/testsupport.h"
#include "ui/webbrowser.h"

// Last: Xlib's macros would clash with the headers above.
#include <gdk/gdkx.h>

using namespace fw;

namespace {

constexpr COLORREF kPage = RGB(30, 60, 200);

COLORREF ScreenColor(int x, int y) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return RGB(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

bool Near(COLORREF a, COLORREF b, int tol) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

struct Sample {
  int paints = 0;
  int flashes = 0;
  double settleMs = 0;
};

// Runs `change`, then the main loop for `ms`, sampling two screen points.
Sample Measure(CGameDialog& dialog, const std::function<void()>& change, const std::function<Point()>& titlePoint,
               const std::vector<COLORREF>& allowed, int ms = 500) {
  Sample s;
  const int before = dialog.PaintCount();
  const auto start = std::chrono::steady_clock::now();
  change();
  int lastPaints = before;
  auto lastChange = start;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (dialog.PaintCount() != lastPaints) {
      lastPaints = dialog.PaintCount();
      lastChange = std::chrono::steady_clock::now();
    }
    const Point p = titlePoint();
    const COLORREF c = ScreenColor(p.x, p.y);
    bool ok = false;
    for (COLORREF a : allowed) ok |= Near(c, a, 12);
    s.flashes += ok ? 0 : 1;
    g_usleep(4000);
  }
  s.paints = dialog.PaintCount() - before;
  s.settleMs = std::chrono::duration<double, std::milli>(lastChange - start).count();
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs an X display\n");
    return 1;
  }
  testsupport::TempDir dir{"relayout-bench"};
  testsupport::WriteFile(dir / "game.html", "<html><body style='margin:0;background:rgb(30,60,200)'></body></html>");
  testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()),
                           testsupport::DemoSkinEntries());
  LauncherConfig config;
  if (!config.GetArchive().OpenFile(dir / "exe") || !config.LoadIni("config/cg.txt") || !config.Parse()) {
    std::fprintf(stderr, "cannot read the demo package\n");
    return 1;
  }
  testsupport::MessageBoxRecorder boxes;
  const Rect screen = GetWorkArea();
  const COLORREF desktop = ScreenColor(screen.right - 1, screen.bottom - 1);  // what a restored window leaves
  std::unique_ptr<CGameDialog> dialog;
  dialog = std::make_unique<CGameDialog>(config);
  dialog->SetGameUrl("file://" + (dir / "game.html"));
  if (!dialog->Create()) return 1;
  dialog->ShowWindow(SW_SHOW);
  RunLoopUntil([&] { return dialog->GetDocumentCount() >= 1; }, 10000);
  RunLoopUntil([] { return false; }, 500);

  const Rect work = GetWorkArea();
  const COLORREF titleBar = ScreenColor(work.left + 700, work.top + 1);
  auto title = [&] {
    const Rect r = dialog->GetWindowRect();
    return Point{r.left + r.Width() / 2, r.top + 1};
  };
  struct Row {
    const char* name;
    std::function<void()> change;
    std::vector<COLORREF> allowed;
    std::vector<double> paints, flashes, settle;
  } rows[] = {
      {"full screen on", [&] { dialog->ToggleFullScreen(); }, {titleBar, kPage}, {}, {}, {}},
      {"full screen off", [&] { dialog->ToggleFullScreen(); }, {titleBar, kPage}, {}, {}, {}},
      {"restore", [&] { dialog->Restore(); }, {titleBar, kPage, desktop}, {}, {}, {}},
      {"maximize", [&] { dialog->Maximize(); }, {titleBar, kPage, desktop}, {}, {}, {}},
  };
  for (int i = 0; i < rounds; ++i) {
    for (Row& row : rows) {
      const Sample s = Measure(*dialog, row.change, title, row.allowed);
      row.paints.push_back(s.paints);
      row.flashes.push_back(s.flashes);
      row.settle.push_back(s.settleMs);
    }
  }
  std::printf("%-16s %8s %14s %12s   (medians of %d rounds)\n", "transition", "paints", "flash samples",
              "settled ms", rounds);
  for (const Row& row : rows) {
    std::printf("%-16s %8.0f %14.0f %12.1f\n", row.name, Median(row.paints), Median(row.flashes), Median(row.settle));
  }
  {
    // A page that draws every frame: the frame around it need not repaint.
    testsupport::WriteFile(dir / "anim.html", "<html><body style='margin:0'><canvas id=c width=400 height=300></canvas><script>var x=0;function f(){var g=document.getElementById('c').getContext('2d');g.fillStyle='#'+((x++*997)%4096).toString(16).padStart(3,'0');g.fillRect(0,0,400,300);requestAnimationFrame(f)}f()</script></body></html>");
    dialog->GetBrowser()->Navigate(("file://" + (dir / "anim.html")).c_str());
    RunLoopUntil([] { return false; }, 1500);
    const int p0 = dialog->PaintCount();
    RunLoopUntil([] { return false; }, 2000);
    std::printf("frame repaints while the page animates for 2 s: %d\n", dialog->PaintCount() - p0);
  }
  dialog->DestroyWindow();
  return 0;
}
