#pragma once

// The game library's commands and the game index kept in AppState.

#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "common/error.hpp"
#include "gameopt/game_info.hpp"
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

// Command bodies.
[[nodiscard]] std::vector<gameopt::GameInfo> list_games_command(const CommandContext& context, bool refresh);
[[nodiscard]] Status launch_game_command(const CommandContext& context, std::string id);

void register_gameopt_commands(CommandTable& table);

}  // namespace quorvel
