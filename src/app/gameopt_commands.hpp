#pragma once

// The game library's commands and the game index kept in AppState.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "common/error.hpp"
#include "gameopt/game_drift.hpp"
#include "gameopt/game_info.hpp"
#include "gameopt/game_view.hpp"
#include "lib/command_frame.hpp"

namespace quorvel {

class CommandTable;

// The origin of the store image CDN that the Steam covers come from: the first image origin of
// the deployment configuration this program was built with.
[[nodiscard]] const std::string& steam_image_origin();

// Rebuilds the game index from a fresh scan, holding no lock while it scans and walks, then
// replaces the executable map, the executable set and the game list, each under its own lock,
// one after the other. Never fails.
void refresh_game_index(AppState& state);

// The listed game whose id is exactly `id` (a copy, taken under the game list's lock), else
// "Jogo não encontrado.".
[[nodiscard]] Result<gameopt::GameInfo> find_game(AppState& state, std::string_view id);

// Where the copies of the games' configuration files go: "game-backups" in the data folder.
[[nodiscard]] std::string game_backup_root(const AppState& state);

// The drift check at the end of a game session: the game of that name in the list, checked
// under the Store's lock; a drift the user has not dismissed, else none.
[[nodiscard]] std::optional<gameopt::GameDrift> session_game_drift(AppState& state, std::string_view game_name);

inline constexpr std::string_view kGameDriftEvent = "game-drift";

// What the end of a game session does about drift: the check above, and the "game-drift" event
// with the drift when there is one to report (a failure to emit is ignored). Called with no lock
// held, after the session's summary was stored and announced.
void announce_game_drift(const shell::AppHandle& app, AppState& state, std::string_view game_name);

// Command bodies.
[[nodiscard]] std::vector<gameopt::GameInfo> list_games_command(const CommandContext& context, bool refresh);
[[nodiscard]] Status launch_game_command(const CommandContext& context, std::string id);
[[nodiscard]] Result<gameopt::GameOptimization> get_game_optimization_command(const CommandContext& context,
                                                                              std::string id);
[[nodiscard]] Result<std::uint32_t> apply_game_optimization_command(const CommandContext& context, std::string id,
                                                                    std::optional<std::uint32_t> fps_cap);
[[nodiscard]] Result<std::uint32_t> reapply_game_optimization_command(const CommandContext& context, std::string id);
[[nodiscard]] Status revert_game_optimization_command(const CommandContext& context, std::string id);
[[nodiscard]] std::vector<gameopt::GameDrift> list_game_drift_command(const CommandContext& context);
[[nodiscard]] Status dismiss_game_drift_command(const CommandContext& context, std::string id);
[[nodiscard]] Status set_game_gpu_command(const CommandContext& context, std::string id, bool dedicated);

void register_gameopt_commands(CommandTable& table);

}  // namespace quorvel
