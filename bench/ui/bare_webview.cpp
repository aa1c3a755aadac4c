// The yardstick of the UI benches: the least a GTK 3 + WebKitGTK 4.1 window can do, a window of
// the application's size painting a one-line page. Closing it hides it (as the application hides
// to its tray); SIGTERM ends it.
//
//   bench_ui_bare_webview [--as-app]
//
// By default the web view draws as WebKitGTK sets it up; with --as-app it draws where the
// application's web view draws on this machine (src/shell/gtk/webview_drawing.hpp), so that a
// bench compares like with like.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "shell/gtk/webview_drawing.hpp"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool as_app = argc > 1 && std::strcmp(argv[1], "--as-app") == 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 700);
  GtkWidget* view = webkit_web_view_new();
  if (as_app) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     quorvel::shell::gtk::webview_drawing_policy());
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>Quorvel - otimizador de PC para jogos</p>",
                            nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
