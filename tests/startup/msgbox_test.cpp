// Real GTK message boxes: caption, text, buttons, and Cancel as the default
// answer of a question. Answered with real key presses once the box is shown.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <string>

#include "platform/msgbox.h"

namespace {

struct Seen {
  std::string title;
  std::string text;
  int buttons = 0;
  guint key = GDK_KEY_Return;
  int tries = 0;
  bool gaveUp = false;
};

void CollectLabels(GtkWidget* widget, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  if (GTK_IS_BUTTON(widget)) ++seen->buttons;
  if (GTK_IS_LABEL(widget)) {
    const char* t = gtk_label_get_text(GTK_LABEL(widget));
    if (seen->text.empty() && t && *t) seen->text = t;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), CollectLabels, data);
}

// Waits for the box to be mapped and focused, notes what it shows, then
// presses the key on it.
gboolean AnswerWhenShown(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  g_autoptr(GList) toplevels = gtk_window_list_toplevels();
  GtkWindow* box = nullptr;
  for (GList* l = toplevels; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) box = GTK_WINDOW(l->data);
  if (!box) return G_SOURCE_CONTINUE;
  if (seen->tries == 0) {
    seen->title = gtk_window_get_title(box);
    CollectLabels(GTK_WIDGET(box), seen);
  }
  if (++seen->tries > 50) {  // about 10 s: fail instead of hanging
    seen->gaveUp = true;
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_CONTINUE;
  }
  if (seen->tries % 10 == 1) {
    // A real key press from outside, into the focused box; pressed again
    // if the box is still up two seconds later (the focus can be lost to
    // another window while the box maps).
    const unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(box)));
    const std::string command = "xdotool windowfocus --sync " + std::to_string(xid) + " key " +
                                (seen->key == GDK_KEY_Escape ? "Escape" : "Return");
    g_spawn_command_line_async(command.c_str(), nullptr);
  }
  return G_SOURCE_CONTINUE;
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display"; }
  int Ask(const std::string& text, const std::string& caption, unsigned type, Seen& seen) {
    const guint source = g_timeout_add(200, AnswerWhenShown, &seen);
    const int answer = fw::MessageBox(nullptr, text, caption, type);
    g_source_remove(source);
    EXPECT_FALSE(seen.gaveUp) << "the box did not take the key";
    return answer;
  }
};

TEST_F(MessageBoxTest, QuestionDefaultsToCancel) {
  Seen seen;
  const int answer = Ask("确定要退出游戏吗？", "Launcher", 0x3101, seen);
  EXPECT_EQ(answer, fw::IDCANCEL);
  EXPECT_EQ(seen.title, "Launcher");
  EXPECT_EQ(seen.text, "确定要退出游戏吗？");
  EXPECT_EQ(seen.buttons, 2);
}

TEST_F(MessageBoxTest, EscapeOnAQuestionIsCancelAndOkOnlyBoxAnswersOk) {
  Seen escape;
  escape.key = GDK_KEY_Escape;
  EXPECT_EQ(Ask("close?", "caption", fw::MB_OKCANCEL | fw::MB_DEFBUTTON2, escape), fw::IDCANCEL);

  Seen ok;
  EXPECT_EQ(Ask("读取图片失败", "启动失败", fw::MB_OK, ok), fw::IDOK);
  EXPECT_EQ(ok.title, "启动失败");
  EXPECT_EQ(ok.text, "读取图片失败");
  EXPECT_EQ(ok.buttons, 1);
}

TEST_F(MessageBoxTest, OkIsTheDefaultWithoutDefButton2) {
  Seen seen;
  EXPECT_EQ(Ask("proceed?", "caption", fw::MB_OKCANCEL, seen), fw::IDOK);
}

}  // namespace
