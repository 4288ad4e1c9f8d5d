// bare_game_window: the least a GTK 3 + WebKitGTK program needs to show a
// page: one toplevel holding one web view. The start-up benchmark times the
// client's game window against it.
//
//   bare_game_window URL WIDTH HEIGHT
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bare_game_window URL WIDTH HEIGHT\n");
    return 2;
  }
  // Same backend as the client, so the window is found on the X display.
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare game window");
  gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
