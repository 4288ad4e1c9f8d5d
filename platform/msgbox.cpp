#include "platform/msgbox.h"

#include <gtk/gtk.h>

#include "platform/text.h"

namespace fw {

namespace {
MessageBoxResponder& Responder() {
  static MessageBoxResponder responder;
  return responder;
}
}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }

int MessageBox(HWND owner, std::string_view textGbk, std::string_view captionGbk, unsigned type) {
  return MessageBoxUtf8(owner, GbkToUtf8(textGbk), GbkToUtf8(captionGbk), type);
}

int MessageBoxUtf8(HWND owner, std::string_view text, std::string_view caption, unsigned type) {
  const bool okCancel = (type & 0xF) == MB_OKCANCEL;
  MessageBoxRequest request{std::string(text), std::string(caption), type, owner};
  if (Responder()) return Responder()(request);

  GdkDisplay* display = gdk_display_get_default();
  if (!display) return okCancel && (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;

  GtkWindow* parent = nullptr;
  if (GtkWidget* w = WidgetFromHandle(owner)) parent = GTK_WINDOW(gtk_widget_get_toplevel(w));

  GtkMessageType kind = (type & MB_ICONQUESTION) ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_OTHER;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_NONE, "%s",
                                             request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (type & (MB_SYSTEMMODAL | MB_TASKMODAL)) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_OK"), GTK_RESPONSE_OK);
  GtkWidget* focus = ok;
  int defaultResponse = GTK_RESPONSE_OK;
  if (okCancel) {
    GtkWidget* cancel =
        gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
    if (type & MB_DEFBUTTON2) {
      focus = cancel;
      defaultResponse = GTK_RESPONSE_CANCEL;
    }
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  gtk_widget_grab_focus(focus);

  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response == GTK_RESPONSE_OK) return IDOK;
  // Closing an OK-only box is its only answer.
  return okCancel ? IDCANCEL : IDOK;
}

}  // namespace fw
