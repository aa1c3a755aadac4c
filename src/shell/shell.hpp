#pragma once

// The desktop shell: what the program asks of the window system, whatever draws it. One
// interface, two backends: `headless` (tests and developer tools: events are scripted, emits
// recorded) and the desktop one (a frameless window with the web view, a tray icon and the
// single-instance guard).
//
// The program assembles an application with a `Builder` (single-instance callback, setup
// hook, window-event hook, command dispatcher), builds it on a backend with an `AppContext`,
// and runs it; from then on it reaches the shell through an `AppHandle`, which any thread may
// copy and use. Window, web view and tray calls belong on the UI thread: from another thread,
// go through `AppHandle::run_on_ui_thread`. Every callback the shell makes (hooks, events,
// commands) arrives on the UI thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace quorvel::platform {
class Env;
}

namespace quorvel::shell {

// ---- Configuration -----------------------------------------------------------------------

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  bool operator==(const Rgba&) const = default;
};

// One window, as the shell creates it. Sizes are logical pixels; 0 means no limit.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // the page, among the embedded files
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  int max_width = 0;
  int max_height = 0;
  bool center = true;
  bool resizable = true;
  bool minimizable = true;
  bool closable = true;
  bool maximizable = false;
  bool visible = false;      // created hidden: the setup hook decides when to show it
  bool decorations = false;  // no system frame: the page draws its own title bar
  bool focused = true;
  bool shadow = true;
  bool dark_theme = true;
  Rgba background;  // painted before the page has painted anything
};

// Which shell operations the page of one window may ask for, by name ("window:minimize",
// "event:listen"). The application's named commands are not among them: those are always
// callable. Anything not listed is refused.
struct Capability {
  std::string window;
  std::set<std::string, std::less<>> operations;

  [[nodiscard]] bool allows(std::string_view window_label, std::string_view operation) const {
    return window_label == window && operations.contains(operation);
  }
};

// What the application is, fixed when it is built: its identity, its windows, and the web
// page it shows.
struct AppContext {
  std::string identifier;    // names the data folder
  std::string product_name;
  std::string version;
  std::string description;
  std::vector<WindowConfig> windows;
  std::optional<std::string> default_icon;  // PNG bytes; also the tray icon
  // The page's content policy, given the origin that carries the bridge where the backend
  // has one (a test server's own origin; the app's own origin in the desktop web view).
  std::function<std::string(std::string_view ipc_origin)> content_policy;
  Capability capability;
  Json updater = Json::object();  // the updater's settings: endpoints, pubkey, windows.installMode
  // The page's files by path ("/index.html"), ready to serve; none when there is no such file.
  std::function<std::optional<std::string>(std::string_view path)> asset;
};

// ---- Answers and channels ----------------------------------------------------------------

struct Answer {
  bool resolved = false;  // false: rejected
  Json value;

  bool operator==(const Answer&) const = default;
};

// The way to answer one call of the page. Exactly one answer goes through; later ones are
// dropped. Copies share the call; safe from any thread.
class Reply {
 public:
  using Sink = std::function<void(Answer)>;

  Reply() = default;
  explicit Reply(Sink sink);

  void resolve(Json value) const;
  void reject(Json value) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A one-way channel from the native side to the page, created by the page and passed as an
// argument: the JSON string "__CHANNEL__:" followed by its decimal id.
struct Channel {
  std::uint32_t id = 0;
};
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
// Throws JsonInvalid with the shell's reason ("invalid channel value `...`, expected a string
// in the `__CHANNEL__:ID` format") when the value is not a channel.
[[nodiscard]] Channel read_channel(const Json& value);

// ---- Windows, web views, tray ------------------------------------------------------------

enum class MemoryTarget { normal, low };

// The page's web view. A call that the backend's web view cannot carry out (memory target and
// suspension exist only on some) answers a failure, which callers ignore.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual Status set_visible(bool visible) = 0;
  virtual Status set_memory_target(MemoryTarget target) = 0;
  virtual Status suspend() = 0;
  virtual Status resume() = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  [[nodiscard]] virtual std::string label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status unmaximize() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_visible() = 0;
  // Whether the window is wholly under other windows; false where the desktop cannot tell.
  virtual Result<bool> is_covered() = 0;
  // A close request, as the window manager's close button makes it: the window-event hook
  // sees close_requested and may keep the window open.
  virtual Status close() = 0;
  // Starts moving the window with the pointer, while its left button is down.
  virtual Status start_dragging() = 0;
  // None when the window has no web view.
  virtual WebView* webview() = 0;
};

// `covered`: the window went wholly under other windows, or partly out from under them again.
// Sent only where the desktop can tell (an X desktop without a compositor); a backend that
// cannot tell never sends it.
enum class WindowEventKind { resized, moved, close_requested, focused, destroyed, covered, other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::other;
  bool focused = false;  // for `focused`: gained (true) or lost
  int width = 0;         // for `resized`
  int height = 0;
  bool covered = false;  // for `covered`: wholly covered (true), or partly shown again

  // For `close_requested`: keep the window open.
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

enum class MouseButton { left, right, middle };
enum class MouseButtonState { up, down };
enum class TrayIconEventKind { click, double_click, enter, move, leave };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::click;
  MouseButton button = MouseButton::left;
  MouseButtonState button_state = MouseButtonState::up;
};

class AppHandle;

struct MenuItem {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;

  [[nodiscard]] bool is_separator() const { return id.empty() && text.empty(); }
  static MenuItem separator() { return {"", "", false}; }
};

struct TrayConfig {
  std::string id;
  std::string tooltip;
  std::vector<MenuItem> menu;
  bool menu_on_left_click = true;
  std::optional<std::string> icon;  // image bytes
  std::function<void(const AppHandle&, const TrayIconEvent&)> on_icon_event;
  std::function<void(const AppHandle&, std::string_view item_id)> on_menu_event;
};

// A tray icon, made from its TrayConfig; it stays while this handle is kept.
class Tray {
 public:
  virtual ~Tray() = default;
};

// ---- Run events and calls ----------------------------------------------------------------

enum class RunEventKind { ready, exit_requested, exit };

struct RunEvent {
  RunEventKind kind = RunEventKind::ready;
  std::optional<int> exit_code;  // for `exit_requested`
};

// One call of the page: the command's name, its arguments (one object) and the way to answer.
struct InvokeCall;

class Backend;
class AppCore;

// The running application, as the program reaches it from anywhere. Cheap to copy.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Registers the one value of its type that every handler can look up. The first
  // registration is kept; a later one is dropped at once and answers false.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_any(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }
  // The registered value, or none.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(find_any(std::type_index(typeid(T))));
  }

  // Sends an event with a payload to the page (every web view) and to the listeners.
  Status emit(std::string_view event, const Json& payload) const;
  // Sends a message on a channel the page created.
  Status send_to_channel(Channel channel, const Json& message) const;
  // Queues a task for the UI thread; fails when the loop no longer runs.
  Status run_on_ui_thread(std::function<void()> task) const;
  // Asks the application to end with the exit code: the run loop delivers exit_requested and
  // exit to the run-event callback, then ends.
  void exit(int code) const;
  void restart() const;

  // None when there is no such window (or no longer).
  [[nodiscard]] std::shared_ptr<Window> window(std::string_view label) const;
  [[nodiscard]] Result<std::shared_ptr<Tray>> create_tray(TrayConfig config) const;

  // The per-user roaming application-data folder joined with the identifier.
  [[nodiscard]] Result<std::string> app_data_dir() const;
  // The folder of the bundled resources (beside the executable).
  [[nodiscard]] Result<std::string> resource_dir() const;

  [[nodiscard]] const AppContext& context() const;
  [[nodiscard]] bool valid() const { return core_ != nullptr; }

 private:
  std::shared_ptr<AppCore> core_;

  bool manage_any(std::type_index type, std::shared_ptr<void> value) const;
  [[nodiscard]] std::shared_ptr<void> find_any(std::type_index type) const;
};

struct InvokeCall {
  std::string command;
  Json args = Json::object();
  AppHandle app;
  Reply reply;
};

// ---- Assembly ----------------------------------------------------------------------------

struct Hooks {
  // In the first instance, when the program is launched again (its arguments and folder).
  std::function<void(const AppHandle&, std::vector<std::string> args, std::string cwd)> on_second_instance;
  // Once, while the application is built, after its windows exist; an error fails the build.
  std::function<Status(const AppHandle&)> setup;
  // Every event of every window.
  std::function<void(const AppHandle&, Window&, WindowEvent&)> on_window_event;
  // Every call of the page. Answers whether it knows the command (it then owns the reply);
  // for an unknown one the shell rejects the call with "Command NAME not found".
  std::function<bool(InvokeCall&)> invoke_handler;
  // The updater's operations that the page may ask for (the request as the page sent it, with
  // its "op"); without an updater they are refused.
  std::function<void(const AppHandle&, const Json& request, Reply reply)> updater;
};

// The application's shared core, what backends drive: the hooks, the context, the registered
// values. Backends deliver the page's calls and the window and single-instance events through
// it, on the UI thread.
class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(std::shared_ptr<Backend> backend, AppContext context, Hooks hooks);

  [[nodiscard]] AppHandle handle() { return AppHandle(shared_from_this()); }
  [[nodiscard]] Backend& backend() { return *backend_; }
  [[nodiscard]] const AppContext& context() const { return context_; }

  void deliver_call(std::string command, Json args, Reply reply);
  void deliver_window_event(Window& window, WindowEvent& event);
  void deliver_second_instance(std::vector<std::string> args, std::string cwd);
  void deliver_run_event(const RunEvent& event);
  void deliver_updater_request(const Json& request, Reply reply);

  void set_run_callback(std::function<void(const AppHandle&, const RunEvent&)> callback);

  bool manage(std::type_index type, std::shared_ptr<void> value);
  [[nodiscard]] std::shared_ptr<void> find(std::type_index type);

 private:
  std::shared_ptr<Backend> backend_;
  AppContext context_;
  Hooks hooks_;
  std::function<void(const AppHandle&, const RunEvent&)> on_run_event_;
  std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
};

// What a backend implements.
class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the context's windows. Called once by `Builder::build`, on the UI thread.
  virtual Status start(AppCore& core) = 0;
  // Runs the loop on the calling (UI) thread until an exit request; answers the exit code.
  virtual int run(AppCore& core) = 0;

  virtual Status run_on_ui_thread(std::function<void()> task) = 0;
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
  virtual Status emit(std::string_view event, const Json& payload) = 0;
  virtual Status send_to_channel(Channel channel, const Json& message) = 0;
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual Result<std::shared_ptr<Tray>> create_tray(TrayConfig config) = 0;
  // For the path resolver.
  virtual platform::Env& env() = 0;
};

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  [[nodiscard]] AppHandle handle() const { return core_->handle(); }
  // Runs the loop; the callback sees every run event. Answers the exit code.
  int run(std::function<void(const AppHandle&, const RunEvent&)> on_run_event);

 private:
  std::shared_ptr<AppCore> core_;
};

class Builder {
 public:
  Builder& single_instance(decltype(Hooks::on_second_instance) callback);
  Builder& setup(decltype(Hooks::setup) hook);
  Builder& on_window_event(decltype(Hooks::on_window_event) handler);
  Builder& invoke_handler(decltype(Hooks::invoke_handler) handler);
  Builder& updater(decltype(Hooks::updater) handler);

  // Creates the windows, then runs the setup hook; its error is the build's.
  [[nodiscard]] Result<App> build(std::shared_ptr<Backend> backend, AppContext context);

 private:
  Hooks hooks_;
};

}  // namespace quorvel::shell
