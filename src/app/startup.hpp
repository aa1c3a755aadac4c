#pragma once

// Start-up: `setup_app`, which the shell runs once on the UI thread while the application is
// built, after the hidden main window exists; and `warm_up`, the one pass of the warm-up
// thread it starts, so that the interface's first check-up answers from the cache.

#include <future>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "app/main_window.hpp"
#include "platform/machine.hpp"
#include "shell/shell.hpp"

namespace quorvel {

class AppState;

inline constexpr std::string_view kAutostartSwitch = "--autostart";

// Everything the commands, the window handlers and the background threads rely on: the data
// folder, the AppState with the loaded Store, the warm-up (and, with the game sessions, the
// session) thread, the tray icon, the start-with-Windows entry kept pointing at this
// executable; then the window is shown, or kept in the tray when `args` (argument 0 included)
// hold "--autostart" and the settings ask to start minimized. Errors: the data folder that
// cannot be resolved or created, the tray icon that cannot be made; they end the start.
[[nodiscard]] Status setup_app(const shell::AppHandle& app, platform::Machine& machine, MainWindowFlags& flags,
                               const std::vector<std::string>& args);

// Registered by `setup_app`: ready once the warm-up thread's pass has ended (tests wait for it;
// the program never does).
struct WarmUpFinished {
  std::shared_future<void> done;
};

// The warm-up thread's pass: stops a frame-capture session an earlier run left open, then,
// holding the warm-up gate, builds the game index and the first check-up report.
void warm_up(const shell::AppHandle& app);

// Undoes what a game session left behind when the program ended without finishing it: every
// recorded process that still runs its recorded executable is resumed (`pending_resume`) or given
// its efficiency mode back (`pending_eco`); the others are passed over. Then both lists are
// emptied and the Store saved, only when one was not empty; a failed save is ignored.
void undo_interrupted_session(platform::Machine& machine, Guarded<Store>& store);

// What the warm-up prepares for the commands, holding the warm-up gate: the game index, then the
// first check-up report (which reads the game list).
void build_first_caches(AppState& state);

// Start-with-Windows upkeep: an existing Run value "Quorvel" (as text) that differs from this
// executable's command is written again; an absent or non-text one is left alone, and every
// failure is ignored.
void keep_autostart_current(platform::Machine& machine);

}  // namespace quorvel
