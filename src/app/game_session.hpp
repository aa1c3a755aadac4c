#pragma once

// The game session bound to the application: the session thread's body, the exit path, and the
// drift hook that a session's end calls.

#include "session/session_monitor.hpp"
#include "shell/shell.hpp"

namespace quorvel {

class AppState;

// What the session area works with, taken from the registered AppState: its parts, the Wi-Fi
// slot, the game list's id lookup, the page's events and the drift hook.
[[nodiscard]] SessionServices session_services(const shell::AppHandle& app, AppState& state);

// The session thread's body (started once by start-up, never joined): every 5 seconds a known
// game running starts, samples or ends the game session; it returns once the exit path began.
void session_monitor(const shell::AppHandle& app);

}  // namespace quorvel
