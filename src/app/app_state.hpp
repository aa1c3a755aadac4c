#pragma once

// The one shared application state: the PC, the data folder and its parts, each behind its
// own lock. Registered once with the shell by start-up; commands, window handlers and the
// background threads find it through the application handle.
//
// Locks: hold one part at a time, with two exceptions. The warm-up gate is held while another
// is taken (the warm-up builds the game index and the first check-up report under it;
// `get_scan` takes it before `scan_cache`). `session` is held through a whole session start,
// which takes the Store, the executable set, the game list, the capture slot, the Wi-Fi slot
// and the event channel one at a time under it; nothing takes `session` while holding another
// part, and a session's end runs after `session` was released. Commands that change persisted
// state hold `store` for their whole operation and save the Store before releasing it.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "app/state_parts.hpp"
#include "fps/presentmon.hpp"
#include "lib/command_frame.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/machine.hpp"
#include "session/session_monitor.hpp"
#include "shell/shell.hpp"

namespace quorvel {

class AppState {
 public:
  AppState(platform::Machine& machine, std::string data_dir, Store store, MetricsSampler metrics = {});
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  [[nodiscard]] platform::Machine& machine() const { return machine_; }

  Guarded<MetricsSampler> metrics;
  Guarded<Store> store;
  Guarded<std::vector<GameInfo>> games;
  Guarded<GameByExe> game_by_exe;    // lower-case exe name -> game name
  Guarded<ProfileExes> profile_exes;  // lower-case exe names of known games
  Guarded<std::optional<ScanReport>> scan_cache;
  Guarded<std::optional<ActiveSession>> session;
  const std::string data_dir;  // never changes after start-up; no lock
  std::mutex warmup_gate;      // guards no data
  // The running frame capture, behind its own lock (a session's start fills it, its end empties
  // it), and what keeps sessions from starting once the program exits.
  PresentMonCaptureSlot capture;
  SessionGate session_gate;

 private:
  platform::Machine& machine_;
};

// The application's identity and its main window ("main", hidden, frameless, not
// maximizable), without the page: what the shell needs to resolve the data folder.
// `build_app_context` (app_context.hpp) adds the page, the icon, the content policy, the
// capability and the updater's settings.
[[nodiscard]] shell::AppContext bare_app_context();

// Registers the AppState with the application; the first registration is kept and a later one
// is dropped at once (answers false).
bool register_app_state(const shell::AppHandle& app, std::shared_ptr<AppState> state);

// The registered AppState. Asking before start-up registered it is a programming error: it
// throws std::logic_error, which ends up with the crash hook (a command answers "Falha interna").
[[nodiscard]] AppState& app_state(const shell::AppHandle& app);
[[nodiscard]] inline AppState& app_state(const CommandContext& context) { return app_state(context.app()); }

// The part of start-up that gives the commands their state, in start-up's order: resolves and
// creates the data folder, opens the metrics sampler (`open_metrics`; none leaves it empty),
// loads the Store from the folder and registers the AppState. Errors: the path resolver's
// text, or the system's message when the folder cannot be created (nothing is opened then).
[[nodiscard]] Result<std::shared_ptr<AppState>> open_app_state(platform::Machine& machine, const shell::AppHandle& app,
                                                               const std::function<MetricsSampler()>& open_metrics = {});
// The same with a sampler already opened.
[[nodiscard]] Result<std::shared_ptr<AppState>> open_app_state(platform::Machine& machine, const shell::AppHandle& app,
                                                               MetricsSampler metrics);

}  // namespace quorvel
