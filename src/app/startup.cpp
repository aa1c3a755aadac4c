#include "app/startup.hpp"

#include <thread>

#include "hardware/metrics.hpp"
#include "fps/presentmon.hpp"
#include "app/app_state.hpp"
#include "app/game_session.hpp"
#include "app/gameopt_commands.hpp"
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

// Diagnostics: the first check-up report, cached in AppState's scan_cache.
void refresh_diagnostics(AppState&) {}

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
  // The data folder (resolved through the shell, created with its parents), the metrics sampler
  // (each counter query collected once, adapters listed), the Store loaded from the folder, and
  // the AppState registered.
  auto state = open_app_state(machine, app, [&machine] { return open_metrics_sampler(machine); });
  if (!state) return tl::unexpected(state.error());

  undo_interrupted_session(machine, (*state)->store);

  auto warm_up_finished = std::make_shared<std::promise<void>>();
  app.manage(std::make_shared<WarmUpFinished>(WarmUpFinished{warm_up_finished->get_future().share()}));
  start_detached(warm_up, app, warm_up_finished);
  auto session_finished = std::make_shared<std::promise<void>>();
  app.manage(std::make_shared<SessionThreadFinished>(SessionThreadFinished{session_finished->get_future().share()}));
  start_detached(session_monitor, app, session_finished);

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
  build_first_caches(state);
}

void build_first_caches(AppState& state) {
  std::lock_guard gate(state.warmup_gate);
  refresh_game_index(state);
  refresh_diagnostics(state);
}

}  // namespace quorvel
