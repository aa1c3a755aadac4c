/*
 * Runs the shell on GTK 3 and WebKitGTK: it opens the configured windows, serves the page from
 * memory under the app's own scheme and carries requests and messages between page and core.
 * `start` must come before `run`, since it sets the core, takes the single-instance guard, makes
 * the main loop and web context and then creates the windows. Page requests enter through a script
 * message handler, pass through the window's `PageBridge` and are answered by a task queued on the
 * main loop; native messages go out the same way as script calls. Windows, exit code and loop
 * state are shared under one mutex, which is released before calling into windows or quitting.
 */
#include "shell/gtk/gtk_backend.hpp"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "shell/assets.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/webview_drawing.hpp"

namespace quorvel::shell::gtk {
namespace {

constexpr int kEdge = 5;     // resize edges along the sides, in logical pixels
constexpr int kCorner = 12;  // and in the corners

// Runs a task from the GLib main loop (the UI thread), queued even when called there.
void queue_on_ui(std::function<void()> task) {
  // Adding an idle source may be done from another thread. Default priority instead of the lower
  // idle one keeps redraws from holding tasks back, and sources of equal priority run in the order
  // they were added, which gives messages their order.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // The source runs once; the task's heap copy is freed by the destroy callback, which GLib
        // also calls if the source is dropped without running.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The common failure for operations this web view has no equivalent for, so a caller gets an error
// it can show instead of a silent success.
Status unsupported(std::string_view what) {
  return fail(std::string(what) + " não existe neste web view");
}

// "scheme://host[:port]" of an address, the whole text when it has no path.
std::string origin_of(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::string(uri);
  // When nothing follows the host the search gives npos, and the substring below then runs to the
  // end of the text.
  const auto path = uri.find_first_of("/?#", scheme_end + 3);
  return std::string(uri.substr(0, path));
}

bool is_app_uri(std::string_view uri) { return origin_of(uri) == kAppOrigin; }

// Scales 0..255 channels to the 0..1 range GDK uses: 255 becomes 1.0 and 51 becomes 0.2.
GdkRGBA to_gdk(Rgba c) { return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0}; }

// Decodes an image held in memory, its format found by the loader. The caller owns the result and
// must unref it; bytes that can't be decoded give null, which callers take as having no icon.
GdkPixbuf* pixbuf_from(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it returns, so a reference is taken before the loader is released
    // below.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    // A loader has to be closed before its last reference goes, even after a failed write; the
    // result no longer matters here.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The page's files, from the application context, with the content policy on every response.
void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  // The backend is passed as a bare pointer when the scheme is registered, so it must outlive the
  // web context that calls this.
  auto* backend = static_cast<GtkBackend*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = webkit_uri_scheme_request_get_path(request);
  // The root address stands for the index page; this happens before the lookup so that the content
  // type is also worked out from "/index.html".
  if (path.empty() || path == "/") path = "/index.html";
  std::optional<std::string> body;
  const AppContext& context = backend->core().context();
  // The origin is checked as well as the path, because the handler is registered for the whole
  // scheme: another host under it gets a 404 even for a path that exists.
  if (is_app_uri(uri) && context.asset) body = context.asset(path);
  const bool found = body.has_value();
  // `g_bytes_new` copies the body, so the stream doesn't depend on the local string, which is gone
  // when this function returns while WebKit may still be reading.
  GBytes* bytes = g_bytes_new(found ? body->data() : "", found ? body->size() : 0);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, found ? static_cast<gint64>(body->size()) : 0);
  webkit_uri_scheme_response_set_status(response, found ? 200 : 404, found ? "OK" : "Not Found");
  // Headers given as a whole replace the type set alone: the type goes among them too.
  const std::string type(found ? content_type(path) : std::string_view("text/plain"));
  // The type set here is the bare one, cut at the semicolon: "text/html; charset=utf-8" gives
  // "text/html", while the header below keeps the full text. Without a semicolon the find gives
  // npos and the whole type is used.
  webkit_uri_scheme_response_set_content_type(response, type.substr(0, type.find(';')).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", backend->content_policy().c_str());
  // The response takes ownership of the headers, so unlike the objects below they are not released
  // here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// ---- Web view ----------------------------------------------------------------------------

class GtkWebViewHandle final : public WebView {
 public:
  // Borrows the view, which belongs to the window's widget tree. `GtkWindowHost::webview` stops
  // handing this object out once the window is destroyed; a pointer kept from before then must not
  // be used.
  explicit GtkWebViewHandle(WebKitWebView* view) : view_(view) {}
  Status set_visible(bool visible) override {
    gtk_widget_set_visible(GTK_WIDGET(view_), visible);
    return {};
  }
  Status set_memory_target(MemoryTarget) override { return unsupported("a meta de uso de memória"); }
  Status suspend() override { return unsupported("a suspensão"); }
  Status resume() override { return unsupported("a retomada"); }

 private:
  WebKitWebView* view_;
};

// ---- Window ------------------------------------------------------------------------------

class GtkWindowHost final : public Window, public std::enable_shared_from_this<GtkWindowHost> {
 public:
  // Makes no widget yet. `create` does that, and needs the object to be held by a `shared_ptr`
  // already, because it takes a weak reference to itself for the bridge.
  GtkWindowHost(GtkBackend& backend, WindowConfig config) : backend_(backend), config_(std::move(config)) {}

  void create(WebKitWebContext* context);

  [[nodiscard]] std::string label() const override { return config_.label; }
  Status show() override {
    // The widgets are gone after the destroy signal though this object may live on in a caller's
    // hands, so the window operations check `alive_` before touching `window_`.
    if (!alive_) return gone();
    gtk_widget_show(window_);
    return {};
  }
  Status hide() override {
    if (!alive_) return gone();
    gtk_widget_hide(window_);
    return {};
  }
  Status set_focus() override {
    if (!alive_) return gone();
    gtk_window_present(GTK_WINDOW(window_));
    return {};
  }
  Status minimize() override {
    if (!alive_) return gone();
    gtk_window_iconify(GTK_WINDOW(window_));
    return {};
  }
  Status unminimize() override {
    if (!alive_) return gone();
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
  }
  Status unmaximize() override {
    if (!alive_) return gone();
    gtk_window_unmaximize(GTK_WINDOW(window_));
    return {};
  }
  Result<bool> is_minimized() override {
    if (!alive_) return gone();
    // Read from the last state event rather than asked of the window manager, so a call made
    // straight after `minimize` may still see the old state.
    return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }
  Result<bool> is_maximized() override {
    if (!alive_) return gone();
    return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  }
  Result<bool> is_visible() override {
    if (!alive_) return gone();
    return gtk_widget_get_visible(window_) != FALSE;
  }
  Result<bool> is_covered() override {
    if (!alive_) return gone();
    return covered_;
  }
  Status close() override {
    if (!alive_) return gone();
    // Asks for the close as the user would: it leads to the delete-event, so `on_delete` still
    // lets a handler prevent it. Success here means the request was made, not that the window is
    // gone.
    gtk_window_close(GTK_WINDOW(window_));
    return {};
  }
  Status start_dragging() override {
    if (!alive_) return gone();
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("não há ponteiro para mover a janela");
    int x = 0;
    int y = 0;
    // The request comes from the page and carries no button event, so the pointer's present
    // position in screen coordinates stands in for the event's, with button 1 and the current time
    // given to the drag below.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    return {};
  }
  // The pointer stays owned by the window and is null once the window is destroyed, so callers
  // must test it and not keep it.
  WebView* webview() override { return alive_ ? webview_.get() : nullptr; }

  [[nodiscard]] PageBridge& bridge() { return *bridge_; }

  // Native messages reach the page as a call of its receiver, written by the program's JSON
  // writer (as every reply is), so a 32-bit float in a payload reads as its shortest text.
  void push(const Json& message) {
    // The task holds the window weakly: a message still queued when the window goes must not keep
    // it alive, and is dropped when the lock fails or `alive_` is false.
    std::weak_ptr<GtkWindowHost> weak = weak_from_this();
    // The message is turned into text on the calling thread, so the queued task doesn't refer to
    // the caller's JSON. The test before the call makes a page that has not yet installed its
    // receiver ignore the message instead of raising a script error.
    std::string script = "window.__quorvel&&window.__quorvel.receive(" + dump_compact(message) + ")";
    queue_on_ui([weak, script = std::move(script)] {
      const auto self = weak.lock();
      if (!self || !self->alive_) return;
      webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  }

 private:
  GtkBackend& backend_;
  WindowConfig config_;
  // GTK owns the widgets: both pointers are borrowed and dangle after the destroy signal, which is
  // what `alive_` guards against.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<GtkWebViewHandle> webview_;
  std::shared_ptr<PageBridge> bridge_;
  // Last state, size and position reported by window events. The size and position start at zero,
  // so the first configure event with a real size counts as a resize.
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
  int width_ = 0;
  int height_ = 0;
  int x_ = 0;
  int y_ = 0;
  // Turns false in `on_destroy` and does not come back; from then on the window operations fail
  // and events are no longer delivered.
  bool alive_ = true;
  bool covered_ = false;

  static tl::unexpected<Error> gone() { return fail("a janela foi fechada"); }

  // Takes the event by reference so that a handler's changes, such as `close_prevented`, can be
  // read back by the signal handler.
  void deliver(WindowEvent& event) {
    if (alive_) backend_.core().deliver_window_event(*this, event);
  }
  // For events whose answer nobody reads. Inside, the named parameter is an lvalue, so this calls
  // the overload above and not itself.
  void deliver(WindowEvent&& event) { deliver(event); }

  void add_resize_edges(GtkWidget* overlay);
  void keep_within_limits(int width, int height);

  // ---- Signals ----
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    WindowEvent event{WindowEventKind::close_requested};
    self->deliver(event);
    return event.close_prevented ? TRUE : FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    // Delivered before `alive_` is cleared, since `deliver` drops events of a dead window. The
    // backend is told last, as it may then end the application.
    self->deliver(WindowEvent{WindowEventKind::destroyed});
    self->alive_ = false;
    self->backend_.window_destroyed(self->config_.label);
  }
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    // A configure event doesn't say what changed, so it is compared with the stored values, which
    // are updated before delivery so that a handler causing another event compares against the new
    // ones.
    const bool resized = e->width != self->width_ || e->height != self->height_;
    const bool moved = e->x != self->x_ || e->y != self->y_;
    self->width_ = e->width;
    self->height_ = e->height;
    self->x_ = e->x;
    self->y_ = e->y;
    if (resized) {
      // May ask for another size, which brings a further configure event. This ends by itself: a
      // size within the limits asks for nothing.
      self->keep_within_limits(e->width, e->height);
      self->deliver(WindowEvent{WindowEventKind::resized, false, e->width, e->height});
    }
    if (moved) self->deliver(WindowEvent{WindowEventKind::moved});
    return FALSE;
  }
  static gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    self->state_ = e->new_window_state;
    // Minimizing, restoring and maximizing change the window's size as its events tell it.
    constexpr int kSizeStates = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
    // Other state changes, such as focus, also arrive here and are left out. The size sent is the
    // last one from `on_configure`, so a resized event may carry an unchanged size and listeners
    // should read the window's state too.
    if ((e->changed_mask & kSizeStates) != 0) {
      self->deliver(WindowEvent{WindowEventKind::resized, false, self->width_, self->height_});
    }
    return FALSE;
  }
  static gboolean on_visibility(GtkWidget*, GdkEventVisibility* e, gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    const bool covered = e->state == GDK_VISIBILITY_FULLY_OBSCURED;
    // Visibility events also tell partial covering apart; going from unobscured to partly obscured
    // leaves `covered` false and tells the core nothing.
    if (covered != self->covered_) {
      self->covered_ = covered;
      WindowEvent event{WindowEventKind::covered};
      event.covered = covered;
      self->deliver(event);
    }
    return FALSE;
  }
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkWindowHost*>(data)->deliver(WindowEvent{WindowEventKind::focused, true});
    return FALSE;
  }
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkWindowHost*>(data)->deliver(WindowEvent{WindowEventKind::focused, false});
    return FALSE;
  }

  // The page may only go to the app's own pages; nothing opens a window. Links leave through
  // the open_external command.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    // TRUE means the decision was taken here, FALSE leaves it to WebKit's default. Requests for a
    // new window are refused whatever their address, even one of the app's own.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A navigation without an address is refused like a foreign one. Allowed navigations and
      // response decisions fall through to the default below.
      if (uri == nullptr || !is_app_uri(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }
  // Returning null gives WebKit no view to open, so a script's window request ends here.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new page registers its own listeners; the old page's go with it.
    if (event == WEBKIT_LOAD_STARTED) static_cast<GtkWindowHost*>(data)->bridge_->page_changed();
  }
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    std::fputs("quorvel: o processo do web view terminou; recarregando a página\n", stderr);
    // The window and its bridge stay; the reload starts a new load, which drops the dead page's
    // listeners through `on_load_changed`.
    webkit_web_view_reload(view);
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* self = static_cast<GtkWindowHost*>(data);
    std::string text;
    // A message that isn't a string leaves the text empty, which the bridge refuses as no request,
    // so the page still gets an answer.
    if (jsc_value_is_string(value)) {
      gchar* s = jsc_value_to_string(value);
      text = s;
      g_free(s);
    }
    JSCContext* js = jsc_value_get_context(value);
    // The answer may come long after this handler returns, so the context and the reply are kept
    // by one reference each. The queued task releases both, which is why `respond` has to run
    // exactly once: twice would release too much, and not at all would leak them and leave the
    // page's promise pending.
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    // The bridge calls this exactly once, from whichever thread answers; the reply goes back on
    // the UI thread.
    auto respond = [reply, js](std::string envelope) {
      queue_on_ui([reply, js, envelope = std::move(envelope)] {
        JSCValue* answer = jsc_value_new_string(js, envelope.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    };
    // The origin is read from the view on this side, not from the message, so the page can't state
    // its own. A view without an address gives an empty origin.
    const char* uri = webkit_web_view_get_uri(self->view_);
    const std::string origin = uri ? origin_of(uri) : std::string();
    // On an error the bridge has not used `respond`, so calling it here is still the one answer.
    // `respond` is passed as a copy, which keeps the local one usable for this.
    if (auto handled = self->bridge_->handle(self->backend_.core(), origin, text, respond); !handled) {
      respond(reply_text(Answer{false, handled.error().text}));
    }
    return TRUE;
  }
};

// Builds the window from the inside out: bridge and message handler first, then the view that uses
// them, then the signals, and last the load and the show. Loading sooner could start a page whose
// messages or navigations nothing here handles.
void GtkWindowHost::create(WebKitWebContext* context) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config_.title.c_str());
  gtk_window_set_default_size(window, config_.width, config_.height);
  gtk_window_set_decorated(window, config_.decorations);
  gtk_window_set_resizable(window, config_.resizable);
  gtk_window_set_deletable(window, config_.closable);
  gtk_window_set_focus_on_map(window, config_.focused);
  if (config_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GdkGeometry limits{};
  int hints = 0;
  if (config_.min_width > 0 || config_.min_height > 0) {
    // An unset minimum stays 0, which limits nothing in that direction.
    limits.min_width = config_.min_width;
    limits.min_height = config_.min_height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config_.max_width > 0 || config_.max_height > 0) {
    // GTK takes the maximum as a pair, so the side left unset gets a very large value: 800 by 0
    // becomes 800 by 32767, while a plain 0 would not mean unlimited.
    limits.max_width = config_.max_width > 0 ? config_.max_width : G_MAXSHORT;
    limits.max_height = config_.max_height > 0 ? config_.max_height : G_MAXSHORT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &limits, static_cast<GdkWindowHints>(hints));
  if (const auto& icon = backend_.core().context().default_icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from(*icon)) {
      gtk_window_set_icon(window, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  // The window's own colour shows until the page paints: the interface's background.
  const GdkRGBA background = to_gdk(config_.background);
  GtkCssProvider* css = gtk_css_provider_new();
  gchar* color = gdk_rgba_to_string(&background);
  const std::string rule = std::string("window.quorvel-window { background-color: ") + color + "; }";
  g_free(color);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(window_);
  // The rule names a class and is attached to this window's style context alone, so windows with
  // different backgrounds don't affect one another.
  gtk_style_context_add_class(style, "quorvel-window");
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  // Made before the view, as `on_load_changed` uses the bridge without a test. The callback holds
  // the window weakly because the window owns the bridge: a strong reference would form a cycle
  // and neither would be freed.
  bridge_ = std::make_shared<PageBridge>(std::string(kAppOrigin), config_.label,
                                         [weak = weak_from_this()](const Json& message) {
                                           if (const auto self = weak.lock()) self->push(message);
                                         });
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "quorvel", nullptr);
  // The detail after the colons must equal the name registered above, which is also the name the
  // page posts to; a mismatch would leave requests unheard.
  g_signal_connect(content, "script-message-with-reply-received::quorvel", G_CALLBACK(on_script_message), this);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // On the graphics processor where the machine has one, on the processor where its OpenGL would
  // only emulate one (webview_drawing.hpp has the measurements).
  webkit_settings_set_hardware_acceleration_policy(settings, webview_drawing_policy());
  const char* console = std::getenv("QUORVEL_WEBVIEW_CONSOLE");
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, console && std::string(console) == "1");
  // Built through `g_object_new` because the web context and content manager can be set only at
  // construction. The view takes its own references, so the local ones are released after it.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  webkit_web_view_set_background_color(view_, &background);
  webview_ = std::make_unique<GtkWebViewHandle>(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  // Added after the view, so the grips lie above it and receive the pointer first.
  if (config_.resizable) add_resize_edges(overlay);
  gtk_container_add(GTK_CONTAINER(window_), overlay);

  // The X server says when the window is wholly covered, where no compositor draws every
  // window off screen (with one, it never is, and the event never comes).
  gtk_widget_add_events(window_, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_VISIBILITY_NOTIFY_MASK);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);

  // Shows the contents but not the window, so a window configured as hidden stays so while its
  // page already loads, and `show` later needs to show just the toplevel.
  gtk_widget_show_all(overlay);
  const std::string url = std::string(kAppOrigin) + "/" + config_.url;
  webkit_web_view_load_uri(view_, url.c_str());
  if (config_.visible) gtk_widget_show(window_);
}

// A frameless window has no border to take hold of: thin strips along its sides and corners,
// above the page, start the window manager's resize.
void GtkWindowHost::add_resize_edges(GtkWidget* overlay) {
  struct Edge {
    GdkWindowEdge edge;
    GtkAlign halign;
    GtkAlign valign;
    int width;
    int height;
    const char* cursor;
  };
  // Static, because the grips keep pointers into it after this function returns. A size of -1 asks
  // for nothing, and the FILL alignment stretches the strip along its side. The corners come last
  // on purpose: later overlays lie on top, so at point (3, 3), inside the north and west strips
  // too, the north-west corner answers.
  static const Edge kEdges[] = {
      {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
      {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
      {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
      {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
      {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
      {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
      {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
      {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
  };
  for (const Edge& edge : kEdges) {
    GtkWidget* grip = gtk_event_box_new();
    // Without a visible window the grip takes input but paints nothing over the page.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(grip), FALSE);
    gtk_widget_set_halign(grip, edge.halign);
    gtk_widget_set_valign(grip, edge.valign);
    gtk_widget_set_size_request(grip, edge.width, edge.height);
    gtk_widget_add_events(grip, GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_object_set_data(G_OBJECT(grip), "quorvel-edge", const_cast<Edge*>(&edge));
    g_signal_connect(grip, "button-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer data) -> gboolean {
                       // A double click also sends its own event type through this signal;
                       // checking the type starts the drag just for the plain press.
                       if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return FALSE;
                       const auto* grabbed = static_cast<const Edge*>(g_object_get_data(G_OBJECT(w), "quorvel-edge"));
                       // The drag needs screen coordinates, hence the root position and not the
                       // one within the grip.
                       gtk_window_begin_resize_drag(GTK_WINDOW(data), grabbed->edge, 1, static_cast<int>(e->x_root),
                                                    static_cast<int>(e->y_root), e->time);
                       return TRUE;
                     }),
                     window_);
    // The grips have no window of their own to carry a cursor: the window's shows through.
    g_signal_connect(grip, "enter-notify-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                       const auto* entered = static_cast<const Edge*>(g_object_get_data(G_OBJECT(w), "quorvel-edge"));
                       GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(data));
                       GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(target), entered->cursor);
                       gdk_window_set_cursor(target, cursor);
                       // The theme may lack the named cursor: null is then set, which means the
                       // inherited cursor, and there is nothing to release.
                       if (cursor) g_object_unref(cursor);
                       return FALSE;
                     }),
                     window_);
    g_signal_connect(grip, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       // Null removes the resize cursor, or it would stay on the window after the
                       // pointer leaves the grip.
                       gdk_window_set_cursor(gtk_widget_get_window(GTK_WIDGET(data)), nullptr);
                       return FALSE;
                     }),
                     window_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), grip);
  }
}

// The window manager is asked to keep the limits through the size hints; where none does
// (or one ignores them), a size outside them is put back.
void GtkWindowHost::keep_within_limits(int width, int height) {
  int w = width;
  int h = height;
  // With a maximum width of 800, a window of 1000 by 600 is put back to 800 by 600. A maximum of 0
  // means no limit. The minimum is applied after, so it wins if the two contradict each other, and
  // the result is still stable.
  if (config_.max_width > 0) w = std::min(w, config_.max_width);
  if (config_.max_height > 0) h = std::min(h, config_.max_height);
  w = std::max(w, config_.min_width);
  h = std::max(h, config_.min_height);
  if (w != width || h != height) gtk_window_resize(GTK_WINDOW(window_), w, h);
}

// ---- Tray --------------------------------------------------------------------------------

class AyatanaTray final : public Tray {
 public:
  AyatanaTray(GtkBackend& backend, TrayConfig config) : backend_(backend), config_(std::move(config)) {}
  ~AyatanaTray() override {
    // The destructor's body runs before the members are destroyed, so the tray's reference to the
    // indicator goes while the menu's `Item` objects still exist.
    if (indicator_) g_object_unref(indicator_);
  }

  Status create(const std::string& icon_folder, const std::string& identifier);

 private:
  // What a menu entry's signal needs to find its way back. It points at the tray without owning
  // it, so the tray must stay at its address while the menu can be used.
  struct Item {
    AyatanaTray* tray;
    std::string id;
  };
  GtkBackend& backend_;
  TrayConfig config_;
  AppIndicator* indicator_ = nullptr;
  // Held through `unique_ptr` because the signals keep the items' addresses: stored by value, they
  // would move when the vector grows.
  std::vector<std::unique_ptr<Item>> items_;
};

// To be called once, right after construction. On failure the caller drops the tray, and the
// destructor copes with the missing indicator.
Status AyatanaTray::create(const std::string& icon_folder, const std::string& identifier) {
  std::string icon_name;
  if (config_.icon) {
    icon_name = "quorvel-tray-" + config_.id;
    // An indicator takes an icon's name and a folder, not pixels, so the image is written to disk
    // first: tray "main" gives "quorvel-tray-main.png", and the name is passed on without its
    // extension.
    const std::string path = icon_folder + "/" + icon_name + ".png";
    if (!g_file_set_contents(path.c_str(), config_.icon->data(), static_cast<gssize>(config_.icon->size()), nullptr)) {
      // A failed write is no reason to go without a tray: with the name cleared the theme folder
      // isn't set either, and the menu still works.
      icon_name.clear();
    }
  }
  const std::string id = identifier + "-" + config_.id;
  indicator_ = app_indicator_new(id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator_) return fail("não foi possível criar o ícone da bandeja");
  if (!icon_name.empty()) app_indicator_set_icon_theme_path(indicator_, icon_folder.c_str());

  GtkWidget* menu = gtk_menu_new();
  GtkWidget* first_item = nullptr;
  for (const MenuItem& entry : config_.menu) {
    GtkWidget* item = nullptr;
    if (entry.is_separator()) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      // Separators get no `Item`, so this list can be shorter than the menu and its positions
      // don't match the menu's.
      items_.push_back(std::make_unique<Item>(Item{this, entry.id}));
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                         auto* it = static_cast<Item*>(data);
                         if (it->tray->config_.on_menu_event) {
                           it->tray->config_.on_menu_event(it->tray->backend_.core().handle(), it->id);
                         }
                       }),
                       items_.back().get());
      if (!first_item) first_item = item;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  // No click reaches the program from an indicator; the middle button at least opens the
  // first item ("Abrir o Quorvel") without going through the menu.
  if (first_item) app_indicator_set_secondary_activate_target(indicator_, first_item);
  app_indicator_set_title(indicator_, config_.tooltip.c_str());
  // A new indicator starts passive, which keeps it hidden; it becomes active when its menu and
  // icon are ready.
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

// ---- Backend -----------------------------------------------------------------------------

GtkBackend::GtkBackend(platform::Env& env, std::vector<std::string> args) : env_(env), args_(std::move(args)) {}

GtkBackend::~GtkBackend() {
  // The loop is null when `start` ended before making it.
  if (loop_) g_main_loop_unref(static_cast<GMainLoop*>(loop_));
}

Status GtkBackend::start(AppCore& core) {
  // Set first, since the window and web context code called from here reaches the core through it.
  core_ = &core;
  const std::string& identifier = core.context().identifier;
  gchar* cwd = g_get_current_dir();
  const Launch launch{args_, cwd};
  g_free(cwd);
  // Done before GTK starts, so a second launch hands its arguments and folder over without opening
  // a display.
  auto role = SingleInstance::acquire(SingleInstance::folder_for(identifier), launch, instance_);
  if (!role) return tl::unexpected(role.error());
  if (*role == SingleInstance::Role::handed_over) {
    // The running instance comes forward; this launch ends here, as a success.
    std::fflush(nullptr);
    // `_Exit` runs no destructors or exit handlers and need not flush streams, hence the flush
    // just before.
    std::_Exit(0);
  }

  std::string program = args_.empty() ? std::string("quorvel") : args_.front();
  // GTK is shown the program's name alone, so it doesn't interpret or remove the application's own
  // arguments, which `args_` keeps for a restart.
  int argc = 1;
  char* argv_storage[] = {program.data(), nullptr};
  char** argv = argv_storage;
  // Unlike `gtk_init`, the check version returns when there is no display, so the failure can be
  // reported. It also sets the locale, so the line restoring the numeric one has to follow it.
  if (!gtk_init_check(&argc, &argv)) return fail("nenhuma tela disponível para a janela (DISPLAY ou WAYLAND_DISPLAY)");
  // GTK takes every locale category from the user's; numbers must keep the point ("0.1") in
  // everything the program reads and writes, whatever a Brazilian locale says.
  std::setlocale(LC_NUMERIC, "C");
  g_set_application_name(core.context().product_name.c_str());
  loop_ = g_main_loop_new(nullptr, FALSE);
  instance_->listen([this](Launch second) { core_->deliver_second_instance(std::move(second.args), std::move(second.cwd)); });

  bool dark = false;
  // The GTK setting holds for the whole process, so one window asking for the dark theme turns it
  // on for the others as well.
  for (const WindowConfig& config : core.context().windows) dark = dark || config.dark_theme;
  if (dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  if (const auto& icon = core.context().default_icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from(*icon)) {
      gtk_window_set_default_icon(pixbuf);
      g_object_unref(pixbuf);
    }
  }
  // Fixed before the first window loads, because `serve_file` puts it on each response.
  content_policy_ = core.context().content_policy ? core.context().content_policy(kAppOrigin) : std::string();
  if (auto made = create_web_context(); !made) return made;

  for (const WindowConfig& config : core.context().windows) {
    auto host = std::make_shared<GtkWindowHost>(*this, config);
    {
      std::lock_guard lock(mutex_);
      // Registered before `create`, so a lookup by label during creation finds the window, and the
      // lock is released first because such a lookup takes it again. Labels must be distinct: the
      // map holds one window per label.
      windows_[config.label] = host;
    }
    host->create(static_cast<WebKitWebContext*>(web_context_));
  }
  return {};
}

Status GtkBackend::create_web_context() {
  const std::string& identifier = core_->context().identifier;
  // Storage and cache lie in the user's own folders under the application's identifier, typically
  // "~/.local/share/IDENTIFIER/webview", so page data lasts between runs.
  const std::string data = std::string(g_get_user_data_dir()) + "/" + identifier + "/webview";
  const std::string cache = std::string(g_get_user_cache_dir()) + "/" + identifier + "/webview";
  WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (!context) return fail("não foi possível criar o web view");
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_file, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The page then counts as a secure context, as one over HTTPS would, and the next call lets
  // cross-origin requests be made to the scheme under the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  web_context_ = context;
  return {};
}

// Blocks until the loop is quit, then reports the exit and returns the process's code. Tasks
// queued during the ready event wait and run once the loop starts.
int GtkBackend::run(AppCore& core) {
  core.deliver_run_event(RunEvent{RunEventKind::ready, std::nullopt});
  const auto on_signal = +[](gpointer data) -> gboolean {
    static_cast<GtkBackend*>(data)->exit(0);
    // GLib calls this from the loop, not inside the signal, so taking the mutex in `exit` is
    // allowed. The source stays, so a second Ctrl+C during shutdown doesn't fall back to ending
    // the process at once.
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGINT, on_signal, this);
  g_unix_signal_add(SIGTERM, on_signal, this);
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  g_main_loop_run(static_cast<GMainLoop*>(loop_));
  int code = 0;
  bool restart = false;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    // Set under the same lock that `run_on_ui_thread` tests, so from here on new tasks are refused
    // instead of waiting on a loop that has stopped.
    ended_ = true;
    code = exit_code_.value_or(0);
    restart = restart_;
  }
  // Both events come after the loop has ended: handlers can do last work directly, but a task they
  // try to queue is refused.
  core.deliver_run_event(RunEvent{RunEventKind::exit_requested, code});
  core.deliver_run_event(RunEvent{RunEventKind::exit, std::nullopt});
  if (restart && !args_.empty()) {
    // The new instance takes the guard over: this process becomes it.
    instance_->release();
    std::vector<char*> argv;
    // The pointers lead into `args_`, which must not change before `execv`; the list needs the
    // null at its end.
    for (std::string& arg : args_) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // Reached just when `execv` failed, as success replaces the process. The run then ends
    // normally with its code.
    std::perror("quorvel: não foi possível reiniciar");
  }
  return code;
}

Status GtkBackend::run_on_ui_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // A task accepted before `run` isn't lost: it stays queued until the loop starts.
    if (ended_) return fail("o laço de eventos terminou");
  }
  queue_on_ui(std::move(task));
  return {};
}

void GtkBackend::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first code stays: `exit(3)` followed by the `exit(0)` of the last window closing still
    // ends with 3.
    if (!exit_code_) exit_code_ = code;
    if (ended_) return;
  }
  quit_loop();
}

void GtkBackend::quit_loop() {
  // Queued, so that an exit asked for before the loop runs still ends it once it does.
  auto* loop = static_cast<GMainLoop*>(loop_);
  if (!loop) return;
  // The queued source holds its own reference to the loop and gives it back through the destroy
  // callback. High priority puts the quit ahead of waiting tasks, which run at default priority.
  g_main_loop_ref(loop);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop, [](gpointer data) { g_main_loop_unref(static_cast<GMainLoop*>(data)); });
}

void GtkBackend::restart() {
  {
    std::lock_guard lock(mutex_);
    // Set before `exit`, so `run` sees it when the loop ends. If an exit code was already chosen
    // it is kept, and the restart still takes place.
    restart_ = true;
  }
  exit(0);
}

// A copy taken under the lock: the caller can then call into the windows without holding the
// mutex, and the shared pointers keep them in memory even if one closes meanwhile.
std::vector<std::shared_ptr<GtkWindowHost>> GtkBackend::open_windows() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<GtkWindowHost>> out;
  for (const auto& [label, host] : windows_) out.push_back(host);
  return out;
}

Status GtkBackend::emit(std::string_view event, const Json& payload) {
  for (const auto& host : open_windows()) host->bridge().emit(event, payload);
  return {};
}

// Goes to the bridge of each open window, as the channel number alone doesn't tell this class
// which page made it.
Status GtkBackend::send_to_channel(Channel channel, const Json& message) {
  for (const auto& host : open_windows()) host->bridge().send_to_channel(channel, message);
  return {};
}

std::shared_ptr<Window> GtkBackend::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  // Null for an unknown label and for a window already destroyed, since that one has left the map.
  return it == windows_.end() ? nullptr : it->second;
}

void GtkBackend::window_destroyed(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // The window is still inside its own destroy handler, and its signals hold a bare pointer to
    // it. Moving the reference to `closed_` instead of dropping it keeps the object from being
    // deleted under that call.
    closed_.push_back(it->second);
    windows_.erase(it);
    // Noted under the lock but acted on after it, because `exit` takes the same mutex.
    last = windows_.empty();
  }
  // The last window closed ends the application, as an orderly exit.
  if (last) exit(0);
}

Result<std::shared_ptr<Tray>> GtkBackend::create_tray(TrayConfig config) {
  auto tray = std::make_shared<AyatanaTray>(*this, std::move(config));
  if (auto made = tray->create(SingleInstance::folder_for(core_->context().identifier), core_->context().identifier);
      !made) {
    return tl::unexpected(made.error());
  }
  std::lock_guard lock(mutex_);
  // The backend keeps the tray too, so the icon stays even if the caller drops the returned
  // pointer.
  trays_.push_back(tray);
  return std::static_pointer_cast<Tray>(tray);
}

}  // namespace quorvel::shell::gtk
