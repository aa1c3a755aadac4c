#include "app/startup.hpp"

#include <thread>

#include "hardware/metrics.hpp"
#include "fps/presentmon.hpp"
#include "app/app_state.hpp"
#include "lib/crash_log.hpp"
#include "lib/registry_reader.hpp"
#include "lib/settings.hpp"
#include "lib/registry_writer.hpp"

namespace quorvel {
namespace {

// Plain threads for the program's life, never joined; an exception at their top goes to the
// crash hook and ends only that thread. `finished` is set when the thread's body has ended.
void start_detached(void (*body)(const shell::AppHandle&), const shell::AppHandle& app,
                    std::shared_ptr<std::promise<void>> finished = nullptr) {
  std::thread([body, app, finished] {
    try {
      body(app);
    } catch (...) {
      report_current_exception();
    }
    if (finished) finished->set_value();
  }).detach();
}

// ---- Call sites of work still to come ----------------------------------------------------
// Each stand-in below does nothing yet; the area that builds the real operation deletes it here
// and the call picks the real one up.

// Game sessions: the session thread (every 5 seconds: a known game running starts, samples or
// ends the session).
void session_monitor(const shell::AppHandle&) {}

// Game library: the game index (AppState's games, game_by_exe and profile_exes).
void refresh_game_index(AppState&) {}

// Diagnostics: the first check-up report, cached in AppState's scan_cache.
void refresh_diagnostics(AppState&) {}

// Game sessions: what an interrupted session left behind. The processes it froze
// (`pending_resume`) are resumed and the efficiency mode of `pending_eco` reset, then both lists
// are emptied and the Store saved, only when one was not empty. It needs the process calls of
// the game-session work, which writes those lists; until then they stay as the state file has
// them (emptying them without resuming would lose the only record of frozen processes).
void undo_interrupted_session(AppState&) {}

}  // namespace

void keep_autostart_current(platform::Machine& machine) {
  const auto current =
      read_registry_value(machine.registry(), RegistryHive::HKEY_CURRENT_USER, kRunKey, kAutostartValue);
  const auto command = autostart_command(machine.processes());
  if (!current || !current->is_sz() || !command) return;
  if (std::get<std::string>(current->value) == *command) return;
  (void)write_registry_value(machine.registry(), RegistryHive::HKEY_CURRENT_USER, kRunKey, kAutostartValue,
                             RegData::sz(*command));
}

Status setup_app(const shell::AppHandle& app, platform::Machine& machine, MainWindowFlags& flags,
                 const std::vector<std::string>& args) {
  // The metrics sampler (each counter query collected once, adapters listed), then the data
  // folder (resolved through the shell, created with its parents), the Store loaded from it,
  // and the AppState registered.
  auto state = open_app_state(machine, app, open_metrics_sampler(machine));
  if (!state) return tl::unexpected(state.error());

  undo_interrupted_session(**state);

  auto warm_up_finished = std::make_shared<std::promise<void>>();
  app.manage(std::make_shared<WarmUpFinished>(WarmUpFinished{warm_up_finished->get_future().share()}));
  start_detached(warm_up, app, warm_up_finished);
  start_detached(session_monitor, app);

  auto tray = app.create_tray(main_tray_config(app, flags));
  if (!tray) return tl::unexpected(tray.error());
  app.manage(*tray);

  keep_autostart_current(machine);

  bool autostart = false;
  for (const std::string& arg : args) autostart = autostart || arg == kAutostartSwitch;
  bool start_minimized = false;
  if (autostart) {
    auto store = (*state)->store.lock();
    start_minimized = store->settings.startMinimized;
  }
  if (autostart && start_minimized) {
    flags.hidden_to_tray.store(true);
    set_main_window_visible(app, flags, false, false);
  } else {
    restore_main_window(app, flags);
  }
  return {};
}

void warm_up(const shell::AppHandle& app) {
  AppState& state = app_state(app);
  platform::Machine& machine = state.machine();
  if (const auto tool = presentmon_path(machine.env()); tool && machine.files().metadata(*tool)) {
    stop_presentmon_session(machine.tools(), *tool);
  }
  std::lock_guard gate(state.warmup_gate);
  refresh_game_index(state);
  refresh_diagnostics(state);
}

}  // namespace quorvel
