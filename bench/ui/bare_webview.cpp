// The yardstick of the first-paint bench: the least a GTK 3 + WebKitGTK 4.1 window can do, a
// window of the application's size painting a one-line page.
//
//   bench_ui_bare_webview [--processor]
//
// By default the web view draws as WebKitGTK sets it up; with --processor it draws on the
// processor, as the application's web view does, so the bench can hold the application against
// a bare view drawn either way.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool processor = argc > 1 && std::strcmp(argv[1], "--processor") == 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 700);
  GtkWidget* view = webkit_web_view_new();
  if (processor) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>Quorvel - otimizador de PC para jogos</p>",
                            nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
