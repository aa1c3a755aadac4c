#pragma once

// The shell without a screen, for tests and developer tools. Windows, web views and the tray
// are state that the program's calls change and tests read; the page's calls, window, tray
// and single-instance events are scripted from any thread and delivered on the UI thread,
// which is whichever thread runs `run()` or `pump()`; emits and channel messages are recorded.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/shell.hpp"

namespace quorvel::shell::headless {

class HeadlessWebView final : public WebView {
 public:
  Status set_visible(bool visible) override;
  Status set_memory_target(MemoryTarget target) override;
  Status suspend() override;
  Status resume() override;

  struct State {
    bool visible = true;
    MemoryTarget memory_target = MemoryTarget::normal;
    bool suspended = false;
  };
  [[nodiscard]] State state() const;
  // A web view whose runtime lacks the memory target and suspension (they then fail).
  void set_supports_memory_control(bool supported);

 private:
  mutable std::mutex mutex_;
  State state_;
  bool memory_control_ = true;
};

class HeadlessWindow final : public Window {
 public:
  // `request_close` delivers a close request as the window manager would (queued for the UI
  // thread).
  HeadlessWindow(const WindowConfig& config, std::function<void()> request_close);

  [[nodiscard]] std::string label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status minimize() override;
  Status unminimize() override;
  Status unmaximize() override;
  Result<bool> is_minimized() override;
  Result<bool> is_covered() override;
  Result<bool> is_maximized() override;
  Result<bool> is_visible() override;
  Status close() override;
  Status start_dragging() override;
  WebView* webview() override { return &webview_; }

  struct State {
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool covered = false;
    int drags = 0;  // window moves started
  };
  [[nodiscard]] State state() const;
  // What the user does to the window (the events that follow are scripted separately).
  void user_maximize();
  // Other windows are put over it (true) or moved away; the covered event is the test's to send.
  void user_cover(bool covered);
  [[nodiscard]] HeadlessWebView& headless_webview() { return webview_; }

 private:
  std::string label_;
  std::function<void()> request_close_;
  mutable std::mutex mutex_;
  State state_;
  HeadlessWebView webview_;
};

class HeadlessTray final : public Tray {
 public:
  explicit HeadlessTray(TrayConfig config) : config_(std::move(config)) {}
  [[nodiscard]] const TrayConfig& config() const { return config_; }

 private:
  TrayConfig config_;
};

struct Emitted {
  std::string event;
  Json payload;
};

class HeadlessBackend final : public Backend, public std::enable_shared_from_this<HeadlessBackend> {
 public:
  explicit HeadlessBackend(platform::Env& env);

  // ---- Scripting (any thread) ----
  // A call of the page; the future holds its answer once the command answers.
  std::future<Answer> invoke(std::string command, Json args = Json::object());
  void send_window_event(std::string label, WindowEvent event);
  void send_tray_icon_event(TrayIconEvent event);
  void choose_tray_item(std::string id);
  void launch_second_instance(std::vector<std::string> args, std::string cwd);

  [[nodiscard]] std::vector<Emitted> emitted() const;
  [[nodiscard]] std::vector<std::pair<std::uint32_t, Json>> channel_messages() const;
  [[nodiscard]] std::shared_ptr<HeadlessWindow> headless_window(std::string_view label) const;
  [[nodiscard]] std::shared_ptr<HeadlessTray> tray() const;
  [[nodiscard]] std::vector<RunEvent> run_events() const;
  [[nodiscard]] int restarts() const;
  // The exit code asked for with `exit`, none while nobody asked.
  [[nodiscard]] std::optional<int> exit_requested() const;
  // The page went away: channel messages from now on cannot be delivered (they fail, and are
  // not recorded).
  void close_channels();

  // The application it serves, once built (none before).
  [[nodiscard]] AppCore* core() const { return core_; }

  // A page bridge that also gets every emit and channel message (quorvel-dev serve's page).
  void attach_bridge(std::shared_ptr<PageBridge> bridge);

  // ---- Driving the UI thread without `run()` ----
  // Runs the queued UI tasks on the calling thread until none is left.
  void pump();
  // Runs queued UI tasks, waiting for new ones, until `done` holds or the loop is asked to exit.
  void pump_until(const std::function<bool()>& done);
  // A call of the page, answered: delivers it and pumps the UI thread (the calling one) until
  // its answer arrives. A call the loop ended under (or that was let go after an exit request)
  // answers "the event loop has ended"; one let go otherwise "the call was dropped unanswered".
  Answer call(std::string command, Json args = Json::object());

  // ---- Backend ----
  Status start(AppCore& core) override;
  int run(AppCore& core) override;
  Status run_on_ui_thread(std::function<void()> task) override;
  void exit(int code) override;
  void restart() override;
  Status emit(std::string_view event, const Json& payload) override;
  Status send_to_channel(Channel channel, const Json& message) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  Result<std::shared_ptr<Tray>> create_tray(TrayConfig config) override;
  platform::Env& env() override { return env_; }

 private:
  platform::Env& env_;
  AppCore* core_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::optional<int> exit_code_;
  bool ended_ = false;
  int restarts_ = 0;
  bool channels_closed_ = false;
  std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows_;
  std::shared_ptr<HeadlessTray> tray_;
  std::vector<Emitted> emitted_;
  std::vector<std::pair<std::uint32_t, Json>> channel_messages_;
  std::vector<RunEvent> run_events_;
  std::shared_ptr<PageBridge> bridge_;

  void post(std::function<void()> task);
  // One queued task, none when the queue is empty (or, waiting, when the loop should end).
  std::optional<std::function<void()>> take(bool wait);
};

}  // namespace quorvel::shell::headless
