#pragma once

// The Linux desktop: GTK 3 windows without the system frame, each showing the embedded
// interface in a WebKitGTK web view, an Ayatana AppIndicator tray icon, and the single-instance
// guard.
//
// The page is served from the custom scheme "quorvel" (registered secure and CORS-enabled, so
// module scripts load), at the stable origin "quorvel://app" (local storage lives per origin),
// every response with the content policy header. The page reaches the native side through the
// script message handler "quorvel" with reply (ui/BRIDGE.md): only pages of that origin may
// call, every call is answered once, and navigation or new windows anywhere else are refused.
//
// What this web view lacks beside the Windows one: a memory-usage target and suspension (those
// calls answer a failure, which callers ignore; a hidden web view still tells its page it is
// hidden, through document.visibilityState).
// What Ayatana lacks: click events on the icon (it opens its menu on any click), so the tray is
// reached through its menu; a middle click activates "open".
//
// Environment: QUORVEL_WEBVIEW_CONSOLE=1 copies the page's console to standard output.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/shell.hpp"

namespace quorvel::shell::gtk {

inline constexpr std::string_view kScheme = "quorvel";
inline constexpr std::string_view kAppOrigin = "quorvel://app";

class GtkWindowHost;
class SingleInstance;

class GtkBackend final : public Backend {
 public:
  // `args`: the process's arguments, argument 0 included (handed to the running instance by a
  // second launch, and used again by a restart).
  GtkBackend(platform::Env& env, std::vector<std::string> args);
  ~GtkBackend() override;

  // Takes the single-instance guard first: a second launch hands over to the running instance
  // and ends the process with exit code 0 here. Then opens the display and creates the
  // context's windows, hidden, with their web views.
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

  // For the windows: the page's files, the policy header, and the end of a window.
  [[nodiscard]] AppCore& core() { return *core_; }
  [[nodiscard]] const std::string& content_policy() const { return content_policy_; }
  void window_destroyed(const std::string& label);

 private:
  platform::Env& env_;
  std::vector<std::string> args_;
  AppCore* core_ = nullptr;
  std::unique_ptr<SingleInstance> instance_;
  std::string content_policy_;
  void* web_context_ = nullptr;  // WebKitWebContext*
  void* loop_ = nullptr;         // GMainLoop*

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkWindowHost>, std::less<>> windows_;
  std::vector<std::shared_ptr<GtkWindowHost>> closed_;  // kept until the end: signals may still name them
  std::vector<std::shared_ptr<Tray>> trays_;
  std::optional<int> exit_code_;
  bool restart_ = false;
  bool running_ = false;
  bool ended_ = false;

  Status create_web_context();
  [[nodiscard]] std::vector<std::shared_ptr<GtkWindowHost>> open_windows() const;
  void quit_loop();
};

}  // namespace quorvel::shell::gtk
