// bench_ui_seed_storage IDENTIFIER ITEMS_JSON
//
// Leaves in the web view's local storage of the application's origin ("quorvel://app") the items
// of ITEMS_JSON (an object of texts), where the application named IDENTIFIER keeps it:
// <XDG data folder>/IDENTIFIER/webview, as its own web view is set up. A bench starts the
// application afterwards in the same folders, so that it opens as a user left it (signed in,
// for one). Exit 0 once the page wrote them and the web view had time to store them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

struct Seed {
  std::string page;
  bool done = false;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const std::string& page = static_cast<Seed*>(data)->page;
  GInputStream* stream = g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()), "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_ui_seed_storage IDENTIFIER ITEMS_JSON\n", stderr);
    return 2;
  }
  gtk_init(&argc, &argv);
  const std::string identifier = argv[1];
  Seed seed;
  // JSON is a JavaScript literal; "</" is kept from closing the script early.
  std::string items = argv[2];
  for (std::size_t at = items.find("</"); at != std::string::npos; at = items.find("</", at)) items.replace(at, 2, "<\\/");
  seed.page = "<!doctype html><script>const items = " + items +
              ";\nfor (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);\n"
              "document.title = 'seeded';</script>";

  // The application's web view: the same folders and the same scheme registration
  // (src/shell/gtk/gtk_backend.cpp), so that the origin and its storage are the same.
  const std::string data = std::string(g_get_user_data_dir()) + "/" + identifier + "/webview";
  const std::string cache = std::string(g_get_user_cache_dir()) + "/" + identifier + "/webview";
  WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_register_uri_scheme(context, "quorvel", serve, &seed, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quorvel");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvel");

  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer user) {
                     const char* title = webkit_web_view_get_title(v);
                     if (title && std::string(title) == "seeded" && !static_cast<Seed*>(user)->done) {
                       static_cast<Seed*>(user)->done = true;
                       // Leaving the page and a moment's wait let the storage reach its file.
                       webkit_web_view_load_uri(v, "about:blank");
                       g_timeout_add(1500, [](gpointer) -> gboolean {
                         gtk_main_quit();
                         return G_SOURCE_REMOVE;
                       }, nullptr);
                     }
                   }),
                   &seed);
  g_timeout_add_seconds(30, [](gpointer) -> gboolean {
    std::fputs("bench_ui_seed_storage: the page did not store its items within 30 s\n", stderr);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "quorvel://app/");
  gtk_main();
  const bool done = seed.done;
  gtk_widget_destroy(window);
  g_object_unref(context);
  g_object_unref(manager);
  return done ? 0 : 1;
}
