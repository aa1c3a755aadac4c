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
#include "session/session_recovery.hpp"  // undo_interrupted_session
#include "shell/shell.hpp"

namespace quorvel {

class AppState;

inline constexpr std::string_view kAutostartSwitch = "--autostart";

// Everything the commands, the window handlers and the background threads rely on: the data
// folder, the AppState with the loaded Store, what an interrupted game session left undone
// (`undo_interrupted_session`), the warm-up and the session threads, the tray icon, the
// start-with-Windows entry kept pointing at this executable; then the window is shown, or kept
// in the tray when `args` (argument 0 included) hold "--autostart" and the settings ask to
// start minimized. Errors: the data folder that cannot be resolved or created, the tray icon
// that cannot be made; they end the start.
[[nodiscard]] Status setup_app(const shell::AppHandle& app, platform::Machine& machine, MainWindowFlags& flags,
                               const std::vector<std::string>& args);

// Registered by `setup_app`: ready once the warm-up thread's pass has ended (tests wait for it;
// the program never does).
struct WarmUpFinished {
  std::shared_future<void> done;
};

// Registered by `setup_app`: ready once the session thread has returned, which it does after
// the exit path began (`finish_session_on_exit`). Tests wait for it before the PC goes.
struct SessionThreadFinished {
  std::shared_future<void> done;
};

// The warm-up thread's pass: stops a frame-capture session an earlier run left open, then,
// holding the warm-up gate, builds the game index and the first check-up report.
void warm_up(const shell::AppHandle& app);

// What the warm-up prepares for the commands, holding the warm-up gate: the game index, then the
// first check-up report (which reads the game list).
void build_first_caches(AppState& state);

// Start-with-Windows upkeep: an existing Run value "Quorvel" (as text) that differs from this
// executable's command is written again; an absent or non-text one is left alone, and every
// failure is ignored.
void keep_autostart_current(platform::Machine& machine);

}  // namespace quorvel
