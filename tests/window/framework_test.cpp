// The framework layer on real windows: keyboard filters along the chain,
// controls that never take the keyboard, dialog keys and modal runs, posted messages across threads, timers,
// child events, destruction order and system size drags.
#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/button.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "tests/window/testenv.h"

using namespace fw;
using namespace testenv;

namespace {

// Shared by the Logged windows of a test, so the order of entries is the order of calls across
// windows. It outlives a single test; tests that read it clear it before creating their windows.
std::vector<std::string> g_log;

// Logs the key messages it filters and receives; may consume them.
class Logged : public Window {
 public:
  explicit Logged(std::string name, bool consume = false) : m_name(std::move(name)), m_consume(consume) {}
  // Returning true ends the message's way through the chain: the filters further up do not run and
  // the focused window gets no WM_KEYDOWN. Returning false passes it on.
  bool PreTranslateMessage(MSG* msg) override {
    // Virtual key codes for the function keys are consecutive, so VK_F1 + 4 is F5, the key the
    // tests press as GDK_KEY_F5.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 + 4) {
      g_log.push_back(m_name + ":filter");
      return m_consume;
    }
    return false;
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_KEYDOWN && wParam == VK_F1 + 4) g_log.push_back(m_name + ":keydown");
    if (msg == WM_DESTROY) g_log.push_back(m_name + ":destroy");
    // The name logged is that of the window receiving the notification, the button's parent, not
    // that of the button.
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) g_log.push_back(m_name + ":clicked");
    return Window::WindowProc(msg, wParam, lParam);
  }
  // Logged apart from WM_DESTROY so that a test can see what happens between the two, such as the
  // destruction of children.
  void PostNcDestroy() override { g_log.push_back(m_name + ":gone"); }

 private:
  std::string m_name;
  bool m_consume;
};

// Runs the same owner, popup and child twice. With a consuming popup the chain stops after two
// entries; otherwise three filters run and then the child receives the key.
TEST(Framework, KeysAreFilteredFromTheFocusedChildUpThroughParentAndOwner) {
  for (bool middleConsumes : {false, true}) {
    g_log.clear();
    Logged owner("owner");
    ASSERT_TRUE(owner.CreateEx(0, "owner", WS_POPUP | WS_VISIBLE, {50, 50, 250, 250}, nullptr));
    Logged popup("popup", middleConsumes);
    ASSERT_TRUE(popup.CreateEx(0, "popup", WS_POPUP | WS_VISIBLE, {300, 50, 500, 250}, &owner));
    Logged child("child");
    ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {10, 10, 110, 60}, &popup, 7));
    EXPECT_EQ(popup.GetOwner(), &owner);
    EXPECT_EQ(popup.GetDlgItem(7), &child);
    // The child becomes the focus inside the popup before the popup gets the keyboard, so the key
    // starts its way at the child.
    child.SetFocus();
    FocusX(&popup);
    PressKey(GDK_KEY_F5);
    ASSERT_TRUE(WaitFor([&] { return g_log.size() >= (middleConsumes ? 2u : 4u); }));
    // The wait ends as soon as enough entries exist. This pause lets a surplus one arrive, which
    // the exact comparison below would then catch.
    Settle(50);
    if (middleConsumes) {
      EXPECT_EQ(g_log, (std::vector<std::string>{"child:filter", "popup:filter"}));
    } else {
      // The keydown comes last because all filters run before delivery, and it comes once because
      // parent and owner filter the key but do not receive it.
      EXPECT_EQ(g_log, (std::vector<std::string>{"child:filter", "popup:filter", "owner:filter", "child:keydown"}));
    }
  }
}

TEST(Framework, NoActivateControlsLeaveTheKeyboardAndForegroundTakesItBack) {
  g_log.clear();
  Logged top("top");
  ASSERT_TRUE(top.CreateEx(0, "top", WS_POPUP | WS_VISIBLE, {50, 50, 350, 250}, nullptr));
  Logged child("child");
  ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {10, 10, 110, 60}, &top, 7));
  Button button;
  ASSERT_TRUE(button.Create("b", WS_CHILD | WS_VISIBLE, {150, 10, 250, 60}, &top, 8));
  // The style is added to a button that already exists, so it has to take effect without creating
  // the window again.
  button.ModifyStyleEx(0, WS_EX_NOACTIVATE);
  child.SetFocus();
  FocusX(&top);

  // Clicked, it reports the click; the keyboard stays with the child.
  Click(50 + 200, 50 + 35);
  // The click hits client point 200, 35 of the top window, the centre of the button's rectangle
  // 150..250 by 10..60. The window's own log entry ends the wait.
  ASSERT_TRUE(WaitFor([] { return !g_log.empty(); }));
  // An explicit request must be refused too, not just the focus change a click would bring.
  button.SetFocus();
  EXPECT_TRUE(child.HasFocus());
  EXPECT_FALSE(button.HasFocus());

  // Another window takes the keyboard; asked for, it comes back.
  Logged other("other");
  ASSERT_TRUE(other.CreateEx(0, "other", WS_POPUP | WS_VISIBLE, {400, 50, 600, 250}, nullptr));
  FocusX(&other);
  // Without this wait the top window might still be active, and the call below would prove nothing
  // about getting the keyboard back.
  ASSERT_TRUE(WaitFor([&] { return !gtk_window_is_active(GTK_WINDOW(top.GetWidget())); }));
  EXPECT_TRUE(top.SetForegroundWindow());
  PressKey(GDK_KEY_F5);
  // The log cannot be empty here, since the wait for the click has passed, so back() is valid.
  EXPECT_TRUE(WaitFor([] { return g_log.back() == "child:keydown"; }));
  // The click is still the first entry, so no key message was logged ahead of it.
  EXPECT_EQ(g_log.front(), "top:clicked");

  // A hidden window is not shown for it.
  top.ShowWindow(SW_HIDE);
  EXPECT_FALSE(top.SetForegroundWindow());
  EXPECT_FALSE(top.IsWindowVisible());
}

// The owned popup is destroyed completely before its owner starts. The owner then gets WM_DESTROY
// ahead of its child, but its PostNcDestroy comes after the child's.
TEST(Framework, DestroyingAnOwnerDestroysOwnedWindowsFirstThenParentBeforeChildren) {
  g_log.clear();
  auto owner = std::make_unique<Logged>("owner");
  ASSERT_TRUE(owner->CreateEx(0, "", WS_POPUP, {0, 0, 100, 100}, nullptr));
  Logged child("child");
  ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, owner.get(), 1));
  Logged owned("owned");
  ASSERT_TRUE(owned.CreateEx(0, "", WS_POPUP, {0, 0, 50, 50}, owner.get()));
  // Kept from before the close, because the checks at the end need the handle of a window that no
  // longer exists.
  const HWND ownedHwnd = owned.GetSafeHwnd();
  // Sent rather than posted, so the whole destruction has run when the call returns and the log
  // can be compared without waiting.
  owner->SendMessage(WM_CLOSE);
  EXPECT_EQ(g_log, (std::vector<std::string>{"owned:destroy", "owned:gone", "owner:destroy", "child:destroy",
                                             "child:gone", "owner:gone"}));
  // The C++ objects outlive their windows: child is still a valid object on the stack and can be
  // asked about its state.
  EXPECT_FALSE(child.IsAlive());
  EXPECT_FALSE(IsWindow(ownedHwnd));
  // Posting to a handle whose window is gone must report failure.
  EXPECT_FALSE(fw::PostMessage(ownedHwnd, WM_USER, 0, 0));
}

// Checks numbered messages as they arrive and collects timer ids. Its fields need no lock, as they
// are touched on the UI thread alone; a poster on another thread uses the window handle.
class Receiver : public Window {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_USER + 1) {
      // The count so far is also the next number expected: after messages 0, 1 and 2 the next must
      // carry wParam 3 and lParam -3. A lost, repeated or swapped message breaks the match.
      if (wParam != WPARAM(received)) outOfOrder = true;
      // The negative value also shows that lParam keeps its sign on the way through the queue.
      if (lParam != -LPARAM(wParam)) outOfOrder = true;
      ++received;
    }
    // For WM_TIMER, wParam holds the timer's id.
    if (msg == WM_TIMER) timers.push_back(UINT(wParam));
    return Window::WindowProc(msg, wParam, lParam);
  }
  int received = 0;
  bool outOfOrder = false;
  std::vector<UINT> timers;
};

TEST(Framework, MessagesPostedFromAnotherThreadArriveInOrderOnTheUiThread) {
  Receiver r;
  ASSERT_TRUE(r.CreateEx(0, "", WS_POPUP, {0, 0, 10, 10}, nullptr));
  // Read on the UI thread before the worker starts, so the worker does not touch the window
  // object.
  const HWND h = r.GetSafeHwnd();
  std::atomic<int> posted{0};
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) posted += fw::PostMessage(h, WM_USER + 1, WPARAM(i), -LPARAM(i)) ? 1 : 0;
  });
  // The UI thread blocks here and handles no messages, so posting must not wait for it, or the
  // join would never return.
  worker.join();
  EXPECT_EQ(r.received, 0);  // nothing runs in the poster's stack
  // Waiting runs the message loop, which is what finally delivers the 200 messages.
  ASSERT_TRUE(WaitFor([&] { return r.received == 200; }));
  EXPECT_EQ(posted.load(), 200);
  EXPECT_FALSE(r.outOfOrder);
}

TEST(Framework, TimersFireUntilKilled) {
  Receiver r;
  ASSERT_TRUE(r.CreateEx(0, "", WS_POPUP, {0, 0, 10, 10}, nullptr));
  r.SetTimer(5, 20);
  r.SetTimer(6, 30);
  // Three firings at 20 ms take about 60 ms, by which time the 30 ms timer has been due as well.
  ASSERT_TRUE(WaitFor([&] { return std::count(r.timers.begin(), r.timers.end(), 5u) >= 3; }));
  EXPECT_GE(std::count(r.timers.begin(), r.timers.end(), 6u), 1);
  EXPECT_TRUE(r.KillTimer(5));
  // The second call finds no timer with this id any more and must say so.
  EXPECT_FALSE(r.KillTimer(5));
  const auto fives = std::count(r.timers.begin(), r.timers.end(), 5u);
  // 120 ms is six periods of the killed timer, enough for a surviving one to show up in the count.
  Settle(120);
  EXPECT_EQ(std::count(r.timers.begin(), r.timers.end(), 5u), fives);
}

TEST(Framework, ChildEventsReachTheSinkOfTheirControlId) {
  Window owner;
  ASSERT_TRUE(owner.CreateEx(0, "", WS_POPUP, {0, 0, 300, 200}, nullptr));
  Window page;
  // A plain drawing area is enough as the child, since the test fires the events itself. The last
  // argument, 150, becomes the control id by which the owner finds the sink.
  ASSERT_TRUE(page.CreateFromWidget(gtk_drawing_area_new(), &owner, {10, 10, 110, 60}, 150));
  std::vector<std::string> seen;
  // The sink is bound to the pair of control id 150 and event id 250. The event comes by
  // reference, so what the sink writes to it is visible to whoever fired it.
  owner.SetEventSink(150, 250, [&](ChildEvent& ev) {
    seen.push_back(std::to_string(ev.controlId) + " " + ev.url);
    // A find result of 0 means the address begins with the prefix; a match further in does not
    // cancel.
    ev.cancel = ev.url.find("client://") == 0;
  });
  ChildEvent nav;
  nav.eventId = 250;
  nav.url = "client://loadgame|http://127.0.0.1/game";
  // The result tells whether a sink took the event; whether the sink refused the navigation is a
  // separate answer, in cancel.
  EXPECT_TRUE(page.FireChildEvent(nav));
  EXPECT_TRUE(nav.cancel);
  ChildEvent done;
  done.eventId = 259;  // no sink for it
  EXPECT_FALSE(page.FireChildEvent(done));
  // One entry shows that the second event, with id 259, did not reach the sink for 250.
  EXPECT_EQ(seen, std::vector<std::string>{"150 client://loadgame|http://127.0.0.1/game"});
  EXPECT_EQ(page.GetDlgCtrlID(), 150);
  EXPECT_EQ(owner.GetDlgItem(150), &page);
}

TEST(Framework, DialogKeysEndModalRunsWithTheirResults) {
  RegisterDialogTemplate(900, {Rect{200, 200, 400, 300}, WS_POPUP | WS_VISIBLE, 0, "modal"});
  struct Case {
    guint key;
    int result;
  } cases[] = {{GDK_KEY_Return, IDOK}, {GDK_KEY_Escape, IDCANCEL}};
  for (const Case& c : cases) {
    Dialog dlg(900, nullptr);
    guint key = c.key;
    Dialog* target = &dlg;
    // Once the modal loop runs: focus the dialog and press the key for real.
    guint source = g_timeout_add(150, [](gpointer data) -> gboolean {
      auto* args = static_cast<std::pair<Dialog*, guint>*>(data);
      FocusX(args->first);
      PressKey(args->second);
      // Makes the timeout fire once, so a single key press is sent per modal run.
      return G_SOURCE_REMOVE;
    }, new std::pair<Dialog*, guint>(target, key));
    (void)source;
    // DoModal blocks and runs the loop in which the timeout above fires, so the key press had to
    // be scheduled before this call.
    EXPECT_EQ(dlg.DoModal(), c.result) << c.key;
    // The window is gone when the modal run ends, although the Dialog object lives on until the
    // end of the pass.
    EXPECT_FALSE(dlg.IsAlive());
  }
}

// A borderless window whose right edge (last 8 pixels) is a size border,
// at least 150 x 100 pixels.
class Sizable : public Window {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SIZING) {
      // lParam points to the proposed rectangle, and changing it in place changes the size the
      // drag gives. The right and bottom edges move, so left and top stay put.
      auto* r = reinterpret_cast<Rect*>(lParam);
      if (r->Width() < 150) r->right = r->left + 150;
      if (r->Height() < 100) r->bottom = r->top + 100;
      return 1;
    }
    if (msg == WM_NCHITTEST) {
      // The hit test comes in screen coordinates, hence the conversion before comparing with the
      // client width.
      Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(p);
      // At a width of 200 the border starts at client x 192. Pressed at screen x 296, a window at
      // 100 sees 196 and answers HTRIGHT.
      return p.x >= GetClientRect().right - 8 ? HTRIGHT : HTCLIENT;
    }
    return Window::WindowProc(msg, wParam, lParam);
  }
};

TEST(Framework, HitCodesStartSystemSizeDrags) {
  Sizable w;
  ASSERT_TRUE(w.CreateEx(0, "", WS_POPUP | WS_VISIBLE, {100, 100, 300, 250}, nullptr));
  ASSERT_TRUE(WaitFor([&] { return w.PaintCount() > 0; }));
  MovePointer(296, 150);
  ButtonDown();
  // The pointer travels 50 pixels to x 346, so the right edge goes from 300 to 350.
  for (int i = 1; i <= 5; ++i) MovePointer(296 + 10 * i, 150);
  ButtonUp();
  EXPECT_TRUE(WaitFor([&] { return w.GetWindowRect() == Rect{100, 100, 350, 250}; }))
      << w.GetWindowRect().right << " x " << w.GetWindowRect().bottom;

  // Dragged far to the left, it stops at the smallest width WM_SIZING allows.
  Settle(100);
  // With the right edge now at 350 the border covers screen x 342 to 349, so the second drag has
  // to start further right than the first.
  MovePointer(346, 150);
  ButtonDown();
  // The pointer ends at 106, which would put the right edge at 110 and leave a width of 10. The
  // limit of 150 holds it at 250.
  for (int i = 1; i <= 6; ++i) MovePointer(346 - 40 * i, 150);
  ButtonUp();
  EXPECT_TRUE(WaitFor([&] { return w.GetWindowRect() == Rect{100, 100, 250, 250}; }))
      << w.GetWindowRect().right << " x " << w.GetWindowRect().bottom;
}

}  // namespace

namespace {

class CommandLog : public Window {
 public:
  // Returns true to mark the command as handled; the low word of wParam is the menu item's id.
  bool OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(LOWORD(wParam));
    return true;
  }
  std::vector<unsigned> commands;
};

// Screen centre of the menu item labelled `label`, and the menu's origin.
bool FindItem(Menu* m, const char* label, Point* centre, Point* menuOrigin) {
  // Frees the list when the function returns, but not the menu items, which still belong to the
  // menu.
  g_autoptr(GList) items = gtk_container_get_children(GTK_CONTAINER(m->GetHandle()));
  bool found = false;
  for (GList* l = items; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    // A GTK separator is a menu item as well, so it needs its own test to be skipped.
    if (!GTK_IS_MENU_ITEM(item) || GTK_IS_SEPARATOR_MENU_ITEM(item)) continue;
    if (std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(item))) != label) continue;
    GtkAllocation a;
    gtk_widget_get_allocation(item, &a);
    int ox = 0, oy = 0;
    // The item's allocation is relative to this window, so the window's origin on screen is added
    // to it.
    gdk_window_get_origin(gtk_widget_get_window(item), &ox, &oy);
    *centre = {ox + a.x + a.width / 2, oy + a.y + a.height / 2};
    // The toplevel is the popup window around the menu; its origin is compared with the position
    // asked of TrackPopupMenu.
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(m->GetHandle())), &ox, &oy);
    *menuOrigin = {ox, oy};
    found = true;
  }
  return found;
}

// With TPM_RETURNCMD the chosen id is returned and no command is sent. Without it the owner gets
// the command and the call returns 1. Escape returns 0 and sends nothing.
TEST(Framework, PopupMenuReturnsOrSendsTheChosenItem) {
  CommandLog owner;
  ASSERT_TRUE(owner.CreateEx(0, "", WS_POPUP | WS_VISIBLE, {100, 100, 500, 400}, nullptr));
  ASSERT_TRUE(WaitFor([&] { return owner.PaintCount() > 0; }));
  struct Case {
    UINT flags;
    const char* click;  // null: press Escape
    UINT want;
    std::vector<unsigned> commands;
  } cases[] = {
      {TPM_RETURNCMD, "Two", 102, {}},
      {TPM_LEFTALIGN, "One", 1, {101}},
      {TPM_RETURNCMD, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    // One owner serves all cases, so commands of the previous case must go first.
    owner.commands.clear();
    Menu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 101, "One");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 102, "Two");
    menu.AppendMenu(MF_GRAYED, 103, "Three");
    Point origin{-1, -1};
    bool found = false;
    // Set before TrackPopupMenu, which does not return until the menu closes; the hook is the
    // place to act while it is open.
    Menu::SetShownHook([&](Menu* m) {
      // Act once the menu is mapped and laid out.
      WaitFor([&] { return gtk_widget_get_mapped(m->GetHandle()); }, 2000);
      Settle(100);
      if (c.click) {
        Point centre;
        found = FindItem(m, c.click, &centre, &origin);
        if (found) Click(centre.x, centre.y);
      } else {
        PressKey(GDK_KEY_Escape);
      }
    });
    // A menu nobody closes must fail the test, not hang it.
    const guint guard = g_timeout_add(5000, [](gpointer m) -> gboolean {
      gtk_menu_shell_cancel(GTK_MENU_SHELL(static_cast<Menu*>(m)->GetHandle()));
      return G_SOURCE_REMOVE;
    }, &menu);
    const UINT got = menu.TrackPopupMenu(c.flags, 150, 120, &owner);
    // The timeout holds a pointer to this pass's menu, so it must not outlast the pass.
    g_source_remove(guard);
    // The hook refers to locals of this pass and has to be dropped before they go out of scope.
    Menu::SetShownHook({});
    EXPECT_EQ(got, c.want) << (c.click ? c.click : "Escape");
    EXPECT_EQ(owner.commands, c.commands);
    if (c.click) {
      EXPECT_TRUE(found);
      EXPECT_EQ(origin, (Point{150, 120}));
    }
  }
}

}  // namespace

#include <signal.h>
#include <sys/wait.h>

#include "platform/tray.h"

namespace {

class TrayOwner : public Window {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // 2025 is the message number handed to tray.Add. wParam brings the icon's id and lParam the
    // mouse message.
    if (msg == 2025) events.push_back({UINT(wParam), UINT(lParam)});
    return Window::WindowProc(msg, wParam, lParam);
  }
  std::vector<std::pair<UINT, UINT>> events;
};

TEST(Framework, TrayIconReportsClicksToItsOwner) {
  // A tray host of our own, stopped by its PID.
  gchar* argv[] = {const_cast<gchar*>("trayer"), const_cast<gchar*>("--edge"), const_cast<gchar*>("bottom"),
                   const_cast<gchar*>("--align"), const_cast<gchar*>("right"), nullptr};
  GPid pid = 0;
  // Without automatic reaping the PID stays ours until waitpid collects it, so the signal cannot
  // hit another process.
  ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                            nullptr, nullptr, &pid, nullptr));
  // As a destructor it also runs when an ASSERT leaves the test early. Declared before the tray
  // icon, it stops the host after the icon is gone.
  struct Stop {
    GPid pid;
    ~Stop() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stop{pid};

  TrayOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, "", WS_POPUP, {0, 0, 10, 10}, nullptr));
  Bitmap icon(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) icon.SetPixel(x, y, 0xFFE04020u);
  }
  TrayIcon tray;
  ASSERT_TRUE(tray.Add(&owner, 1, 2025, icon, "game"));
  // The host is a separate process that has to start and take the icon in first, hence the long
  // limit.
  ASSERT_TRUE(WaitFor([&] { return tray.IsEmbedded() && !tray.GetScreenRect().IsEmpty(); }, 8000));
  Settle(200);
  const Rect r = tray.GetScreenRect();
  Click(r.left + r.Width() / 2, r.top + r.Height() / 2);
  ASSERT_TRUE(WaitFor([&] { return owner.events.size() >= 2; }));
  EXPECT_EQ(owner.events[0], (std::pair<UINT, UINT>{1, WM_LBUTTONDOWN}));
  EXPECT_EQ(owner.events[1], (std::pair<UINT, UINT>{1, WM_LBUTTONUP}));
  tray.Remove();
  EXPECT_FALSE(tray.IsAdded());
}

}  // namespace

namespace {

// Moves itself by the pointer's travel while the left button is held, with
// client coordinates only, as a title bar drag without a system drag does.
class SelfMover : public Window {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_MOUSEMOVE) {
      const Point c{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // While the button is held, last stays at the grab point. Grabbed at client 51, 20, a
      // pointer at 58, 23 moves the window by 7, 3, which brings the pointer back to 51, 20. If
      // client coordinates lagged behind the move, the same travel would be added twice.
      if (wParam == MK_LBUTTON) {
        if (c != last) {
          Rect r = GetWindowRect();
          r.Offset(c.x - last.x, c.y - last.y);
          MoveWindow(r);
        }
        return 0;
      }
      last = c;
    }
    return Window::WindowProc(msg, wParam, lParam);
  }
  Point last;
};

TEST(Framework, ClientCoordinatesFollowMovesAtOnceSoSelfMovingWindowsTrackThePointer) {
  SelfMover w;
  ASSERT_TRUE(w.CreateEx(0, "", WS_POPUP | WS_VISIBLE, {200, 200, 400, 300}, nullptr));
  ASSERT_TRUE(WaitFor([&] { return w.PaintCount() > 0; }));
  MovePointer(250, 220);
  // The last move before the press stores client point 51, 20 as the grab point.
  MovePointer(251, 220);
  ButtonDown();
  // Quick moves without waiting in between, as a real drag sends them.
  for (int i = 1; i <= 20; ++i) XTestMove(251 + 7 * i, 220 + 3 * i);
  WaitFor([&] { return w.GetWindowRect() == Rect{340, 260, 540, 360}; });
  ButtonUp();
  // The pointer went +140, +60 from where the window was grabbed.
  EXPECT_TRUE(WaitFor([&] { return w.GetWindowRect() == Rect{340, 260, 540, 360}; }))
      << w.GetWindowRect().left << "," << w.GetWindowRect().top;
  // A late message could still shift the window after it first reached the target, so the position
  // is checked again.
  Settle(200);
  EXPECT_EQ(w.GetWindowRect(), (Rect{340, 260, 540, 360}));
}

}  // namespace

namespace {

TEST(Framework, UpdateWindowPaintsAtOnceWithoutRunningOtherMessages) {
  Receiver w;
  ASSERT_TRUE(w.CreateEx(0, "", WS_POPUP | WS_VISIBLE, {10, 10, 60, 60}, nullptr));
  ASSERT_TRUE(WaitFor([&] { return w.PaintCount() > 0; }));
  // Lets paints still pending from showing the window finish, so that they do not count below.
  Settle(50);
  const int before = w.PaintCount();
  // The message stays queued: UpdateWindow must paint within the call, exactly once, without
  // dispatching it.
  w.PostMessage(WM_USER + 1, 0, 0);
  w.Invalidate();
  w.UpdateWindow();
  EXPECT_EQ(w.PaintCount(), before + 1);
  EXPECT_EQ(w.received, 0);
}

}  // namespace
