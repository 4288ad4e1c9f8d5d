/*
 * Builds a GTK popup menu item by item and runs it modally, giving back the chosen id or sending
 * it to the owner as WM_COMMAND. CreatePopupMenu comes first, since appending and tracking do
 * nothing without a menu. TrackPopupMenu blocks in a nested main loop, while signal handlers write
 * the outcome into a Run on its stack.
 */
#include "platform/menu.h"

#include <gtk/gtk.h>

namespace fw {

namespace {
std::function<void(Menu*)>& ShownHook() {
  static std::function<void(Menu*)> hook;
  return hook;
}

struct Run {
  GMainLoop* loop = nullptr;
  UINT chosen = 0;
  bool closed = false;
  Menu* menu = nullptr;
  guint hookSource = 0;
};
}  // namespace

void Menu::SetShownHook(std::function<void(Menu*)> hook) { ShownHook() = std::move(hook); }

Menu::~Menu() { DestroyMenu(); }

bool Menu::CreatePopupMenu() {
  DestroyMenu();
  m_menu = gtk_menu_new();
  // Turns the floating reference into one this object owns; DestroyMenu gives it back after
  // destroying the widget.
  g_object_ref_sink(m_menu);
  return true;
}

bool Menu::AppendMenu(UINT flags, UINT id, std::string_view text) {
  if (!m_menu) return false;
  GtkWidget* item;
  if (flags & MF_SEPARATOR) {
    item = gtk_separator_menu_item_new();
    id = 0;
  } else if (flags & MF_CHECKED) {
    item = gtk_check_menu_item_new_with_label(std::string(text).c_str());
    // Setting the mark itself emits activate; TrackPopupMenu connects its handlers later, so this
    // does not count as a choice.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
  } else {
    item = gtk_menu_item_new_with_label(std::string(text).c_str());
  }
  if (flags & (MF_GRAYED | MF_DISABLED)) gtk_widget_set_sensitive(item, FALSE);
  g_object_set_data(G_OBJECT(item), "fw-menu-id", GUINT_TO_POINTER(id));
  gtk_widget_show(item);
  gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
  m_items.push_back({id, item});
  return true;
}

UINT Menu::TrackPopupMenu(UINT flags, int x, int y, Window* owner) {
  if (!m_menu) return 0;
  Run run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  std::vector<gulong> handlers;
  for (const Item& item : m_items) {
    // Id 0 means nothing chosen, so such items, separators included, get no handler.
    if (!item.id) continue;
    handlers.push_back(g_signal_connect(item.widget, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer data) {
      static_cast<Run*>(data)->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(mi), "fw-menu-id"));
    }), &run));
  }
  // The item's activation follows the menu's deactivation in the same
  // dispatch, so quitting here still sees the choice.
  const gulong deactivate = g_signal_connect(m_menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
    static_cast<Run*>(data)->closed = true;
    g_main_loop_quit(static_cast<Run*>(data)->loop);
  }), &run);

  Window* top = owner ? owner->GetTopLevelParent() : nullptr;
  GdkWindow* anchor = top ? top->GetGdkWindow() : nullptr;
  if (!anchor) anchor = gdk_get_default_root_window();
  int ox = 0, oy = 0;
  gdk_window_get_origin(anchor, &ox, &oy);
  // Screen coordinates become relative to the anchor: x 500 with the origin at 480 gives 20.
  const GdkRectangle rect{x - ox, y - oy, 1, 1};
  // The menu grabs the pointer with the event that opened it; called from
  // outside any event (a timer, a posted message), it gets a press of its own.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference on the window, so the event needs its own.
    trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 1;
    gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(anchor))));
  }
  gtk_menu_popup_at_rect(GTK_MENU(m_menu), anchor, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // A menu that could not pop up would send no deactivate, and the loop would never quit.
  if (gtk_widget_get_visible(m_menu)) {
    run.menu = this;
    if (ShownHook()) {
      run.hookSource = g_idle_add(+[](gpointer data) -> gboolean {
        auto* r = static_cast<Run*>(data);
        r->hookSource = 0;
        if (!r->closed && ShownHook()) ShownHook()(r->menu);
        return G_SOURCE_REMOVE;
      }, &run);
    }
    // A quit before the loop starts is lost, so a menu already closed must not enter it.
    if (!run.closed) g_main_loop_run(run.loop);
    // The idle callback points at run on this stack, so it must not outlive the call.
    if (run.hookSource) g_source_remove(run.hookSource);
  }
  g_signal_handler_disconnect(m_menu, deactivate);
  size_t h = 0;
  for (const Item& item : m_items) {
    // handlers has no entry for id 0, hence the separate index. m_items must be unchanged since
    // connecting.
    if (item.id) g_signal_handler_disconnect(item.widget, handlers[h++]);
  }
  g_main_loop_unref(run.loop);

  if (flags & TPM_RETURNCMD) return run.chosen;
  if (run.chosen && owner && owner->IsAlive() && !(flags & TPM_NONOTIFY)) {
    owner->SendMessage(WM_COMMAND, MAKEWPARAM(run.chosen, 0), 0);
  }
  return run.chosen ? 1 : 0;
}

void Menu::DestroyMenu() {
  if (m_menu) {
    gtk_widget_destroy(m_menu);
    g_object_unref(m_menu);
    m_menu = nullptr;
  }
  m_items.clear();
}

}  // namespace fw
