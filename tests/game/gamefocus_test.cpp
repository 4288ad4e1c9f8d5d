// The keyboard stays with the game: after each of the window's own controls,
// menus, questions and state changes, real key presses (XTest) reach the page
// without the player clicking into it first. The game window runs in this
// process on a real X display without a window manager; questions are real
// message boxes answered with real keys.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "package/launcherconfig.h"
#include "game/gamedialog.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "tests/browser/testserver.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"
#include "ui/webbrowser.h"
#include "ui/webkit/webkitbrowser.h"
#include "ui/webkit/webscript.h"
#include "ui/xskinbutton.h"

// Last: Xlib's macros would clash with the headers above.
#include <gdk/gdkx.h>

using namespace fw;
using namespace testenv;

namespace {

// Records the keys it gets.
constexpr const char* kKeyPage =
    "<!DOCTYPE html><html><body style='margin:0;background:rgb(30,60,200);height:100vh'>"
    "<script>var keys=[];addEventListener('keydown',function(e){keys.push(e.key)});</script></body></html>";

// Answers the next message box with a real key once it is on screen: gives
// it the X focus (a window manager would) and presses the key, again every
// second while the box stays up. Gives up after about ten seconds so that a
// box nobody can answer fails the test instead of hanging it.
class BoxAnswer {
 public:
  explicit BoxAnswer(guint key) : m_key(key) { m_source = g_timeout_add(100, &BoxAnswer::Tick, this); }
  ~BoxAnswer() {
    if (m_source) g_source_remove(m_source);
  }
  int shown() const { return m_shown; }
  bool gaveUp() const { return m_gaveUp; }

 private:
  static gboolean Tick(gpointer self) {
    auto* a = static_cast<BoxAnswer*>(self);
    g_autoptr(GList) tops = gtk_window_list_toplevels();
    GtkWidget* box = nullptr;
    for (GList* l = tops; l; l = l->next) {
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) box = GTK_WIDGET(l->data);
    }
    if (!box) return G_SOURCE_CONTINUE;
    if (++a->m_ticks > 100) {
      a->m_gaveUp = true;
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
      return G_SOURCE_CONTINUE;
    }
    if (a->m_ticks % 10 == 1) {
      if (a->m_ticks == 1) ++a->m_shown;
      gdk_window_focus(gtk_widget_get_window(box), GDK_CURRENT_TIME);
      XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
      PressKey(a->m_key);
    }
    return G_SOURCE_CONTINUE;
  }

  guint m_key;
  guint m_source = 0;
  int m_ticks = 0;
  int m_shown = 0;
  bool m_gaveUp = false;
};

// Chooses the menu's entry `index` (from 0).
void ChooseEntry(GtkWidget* menu, guint index) {
  g_autoptr(GList) items = gtk_container_get_children(GTK_CONTAINER(menu));
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(g_list_nth_data(items, index)), TRUE);
}

// Public: the rows below drive the window through it.
class GameFocusTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    server.AddFile("/game.html", kKeyPage);
  }
  void TearDown() override {
    Menu::SetShownHook({});
    if (dialog) dialog->DestroyWindow();
    dialog.reset();
    Settle(50);
  }

  // The game window on the demo skin, its page loaded, and the window given
  // the X focus as a window manager gives it to a new window.
  bool OpenAndFocus() {
    testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()),
                             testsupport::DemoSkinEntries());
    config = std::make_unique<LauncherConfig>();
    if (!config->GetArchive().OpenFile(dir / "exe") || !config->LoadIni("config/cg.txt") || !config->Parse()) {
      return false;
    }
    dialog = std::make_unique<CGameDialog>(*config);
    dialog->SetGameUrl(server.Url("/game.html"));
    if (!dialog->Create()) return false;
    dialog->ShowWindow(SW_SHOW);
    if (!WaitFor([&] { return dialog->GetDocumentCount() >= 1; }, 8000)) return false;
    FocusX(dialog.get());
    return true;
  }

  std::string Eval(const std::string& script) {
    std::string error;
    const auto v = webscript::Evaluate(webkit::ViewOf(*dialog->GetBrowser()), script, 5000, &error);
    if (!v) return "error: " + error;
    const std::string* s = AsString(*v);
    return s ? *s : "";
  }

  // What the page saw of two arrow keys pressed now.
  std::string KeysSeenByPage() {
    Eval("keys=[];''");
    PressKey(GDK_KEY_Down);
    PressKey(GDK_KEY_Up);
    WaitFor([&] { return Eval("keys.join(',')") == "ArrowDown,ArrowUp"; }, 3000);
    return Eval("keys.join(',')");
  }

  void ClickButton(int type) {
    const Rect r = dialog->FindButtonByType(static_cast<cfg::GameButtonKind>(type))->GetWindowRect();
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Settle(100);
  }

  // Opens the settings menu with its button; `inMenu` runs once it is on screen.
  void WithSettingsMenu(const std::function<void(GtkWidget* menu)>& inMenu) {
    Menu::SetShownHook([inMenu](Menu* m) {
      WaitFor([&] { return gtk_widget_get_mapped(m->GetHandle()); }, 2000);
      Settle(100);
      inMenu(m->GetHandle());
    });
    ClickButton(11);
    Menu::SetShownHook({});
  }

  testsupport::TempDir dir{"game-focus"};
  TestServer server;
  std::unique_ptr<LauncherConfig> config;
  std::unique_ptr<CGameDialog> dialog;
};

struct Action {
  const char* name;
  std::function<void(GameFocusTest&)> run;
};

void PrintTo(const Action& a, std::ostream* os) { *os << a.name; }

class KeysBackToThePage : public GameFocusTest, public ::testing::WithParamInterface<Action> {};

std::vector<Action> Actions() {
  return {
      {"CloseQuestionEscaped",
       [](GameFocusTest& t) {
         BoxAnswer answer(GDK_KEY_Escape);
         t.ClickButton(5);
         EXPECT_EQ(answer.shown(), 1);
         EXPECT_FALSE(answer.gaveUp());
         EXPECT_FALSE(t.dialog->IsClosed());
       }},
      {"RestoreThenMaximizeButtons",
       [](GameFocusTest& t) {
         t.ClickButton(10);
         ASSERT_FALSE(t.dialog->IsMaximized());
         EXPECT_EQ(t.KeysSeenByPage(), "ArrowDown,ArrowUp") << "after restore";
         t.ClickButton(6);
         EXPECT_TRUE(t.dialog->IsMaximized());
       }},
      {"MinimizedAndBackFromTheTaskbar",
       [](GameFocusTest& t) {
         t.ClickButton(7);
         ASSERT_TRUE(t.dialog->IsIconic());
         // What the taskbar does, and its window manager gives the window the keyboard.
         t.dialog->ShowWindow(SW_RESTORE);
         FocusX(t.dialog.get());
       }},
      {"SettingsMenuEscaped", [](GameFocusTest& t) { t.WithSettingsMenu([](GtkWidget*) { PressKey(GDK_KEY_Escape); }); }},
      {"CleanUpQuestionAnswered",
       [](GameFocusTest& t) {
         BoxAnswer answer(GDK_KEY_Return);  // Cancel, the default
         t.WithSettingsMenu([](GtkWidget* menu) { ChooseEntry(menu, 1); });
         EXPECT_EQ(answer.shown(), 1);
         EXPECT_FALSE(answer.gaveUp());
       }},
      {"FullScreenFromTheMenu",
       [](GameFocusTest& t) {
         t.WithSettingsMenu([](GtkWidget* menu) { ChooseEntry(menu, 2); });
         ASSERT_TRUE(WaitFor([&] { return t.dialog->IsFullScreen(); }));
         Settle(200);
       }},
  };
}

TEST_P(KeysBackToThePage, AfterTheWindowsOwnControls) {
  ASSERT_TRUE(OpenAndFocus());
  ASSERT_EQ(KeysSeenByPage(), "ArrowDown,ArrowUp") << "the page has the keys from the start";
  GetParam().run(*this);
  EXPECT_EQ(KeysSeenByPage(), "ArrowDown,ArrowUp");
}

INSTANTIATE_TEST_SUITE_P(Game, KeysBackToThePage, ::testing::ValuesIn(Actions()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
