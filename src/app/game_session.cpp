/*
 * Connects the session monitor to the application by packing AppState's parts and a few callbacks
 * into one `SessionServices`. The monitor then runs on the calling thread until its loop ends, and
 * reaches the page and the game list through those callbacks alone.
 */
#include "app/game_session.hpp"

#include <algorithm>

#include "app/app_state.hpp"
#include "app/gameopt_commands.hpp"
#include "net/wifi_match.hpp"

namespace quorvel {

SessionServices session_services(const shell::AppHandle& app, AppState& state) {
  // The callbacks copy `app` but refer to `state`, so the services must not outlive the AppState.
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
        // The guard lasts until the lambda returns, which keeps `it` valid while the id is copied.
        // The first exact name match wins.
        auto games = state.games.lock();
        const auto it = std::find_if(games->begin(), games->end(), [&](const GameInfo& g) { return g.name == game; });
        if (it == games->end()) return std::nullopt;
        return it->id;
      },
      .emit = [app](std::string_view event, const Json& payload) { (void)app.emit(event, payload); },
      .after_end = [app, &state](const SessionSummary& summary) { announce_game_drift(app, state, summary.game); },
      .checkpoint = {},
  };
}

void session_monitor(const shell::AppHandle& app) {
  AppState& state = app_state(app);
  SessionMonitor monitor(session_services(app, state));
  monitor.run();
}

}  // namespace quorvel
