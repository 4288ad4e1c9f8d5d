// Message boxes as GTK message dialogs.
#include <gtk/gtk.h>

#include "platform/backend.h"
#include "platform/msgbox.h"

namespace fw {

namespace {

// A message dialog with no buttons yet, for `owner` (or none).
GtkWidget* NewBox(const MessageBoxRequest& request, GtkDialogFlags flags) {
  GtkWindow* parent = nullptr;
  if (GtkWidget* w = WidgetFromHandle(request.owner)) parent = GTK_WINDOW(gtk_widget_get_toplevel(w));
  const GtkMessageType kind = (request.type & MB_ICONQUESTION) ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_OTHER;
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, kind, GTK_BUTTONS_NONE, "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  return dialog;
}

GtkWidget* AddOk(GtkWidget* dialog) {
  return gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_OK"), GTK_RESPONSE_OK);
}

void MakeSelectable(GtkWidget* widget, gpointer) {
  if (GTK_IS_LABEL(widget)) gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
}

}  // namespace

namespace backend {

int ShowMessageBox(const MessageBoxRequest& request) {
  const unsigned type = request.type;
  const bool okCancel = (type & 0xF) == MB_OKCANCEL;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return okCancel && (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;

  GtkWidget* dialog = NewBox(request, GTK_DIALOG_MODAL);
  if (type & (MB_SYSTEMMODAL | MB_TASKMODAL)) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

  GtkWidget* ok = AddOk(dialog);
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

void ShowNoticeBox(const MessageBoxRequest& request) {
  if (!gdk_display_get_default()) return;
  GtkWidget* dialog = NewBox(request, GtkDialogFlags(0));
  // Not lost beneath a game window that opens or is raised after it.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_container_foreach(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), MakeSelectable,
                        nullptr);
  GtkWidget* ok = AddOk(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // The button, not the selectable text, takes the keys: Return answers.
  gtk_widget_grab_focus(ok);
  // GTK holds the only reference of a toplevel: destroying it on any answer frees it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace backend

}  // namespace fw
