#include "app/game_session.hpp"

#include <algorithm>

#include "app/app_state.hpp"
#include "net/wifi_match.hpp"

namespace quorvel {
namespace {

// ---- Call site of work still to come -----------------------------------------------------
// Game optimization: after a session's end, the drift check of its game. It takes the first
// listed game whose name equals `summary.game` (the game list's lock alone), then, holding the
// Store's lock, asks `check_game_drift` for that game, and emits "game-drift" with the answer
// when it is a drift the user has not dismissed. A game no longer listed sends nothing. Empty
// until the game optimization fills it.
void check_drift_after_session(const shell::AppHandle&, AppState&, const SessionSummary&) {}

}  // namespace

SessionServices session_services(const shell::AppHandle& app, AppState& state) {
  return SessionServices{
      .machine = state.machine(),
      .store = state.store,
      .session = state.session,
      .game_by_exe = state.game_by_exe,
      .profile_exes = state.profile_exes,
      .wifi = wifi_match_slot(),
      .capture = state.capture,
      .gate = state.session_gate,
      .game_id = [&state](const std::string& game) -> std::optional<std::string> {
        auto games = state.games.lock();
        const auto it = std::find_if(games->begin(), games->end(), [&](const GameInfo& g) { return g.name == game; });
        if (it == games->end()) return std::nullopt;
        return it->id;
      },
      .emit = [app](std::string_view event, const Json& payload) { (void)app.emit(event, payload); },
      .after_end = [app, &state](const SessionSummary& summary) { check_drift_after_session(app, state, summary); },
      .checkpoint = {},
  };
}

void session_monitor(const shell::AppHandle& app) {
  AppState& state = app_state(app);
  SessionMonitor monitor(session_services(app, state));
  monitor.run();
}

}  // namespace quorvel
