#include "app/gameopt_commands.hpp"

#include <utility>

#include "app/app_context.hpp"
#include "gameopt/game_index.hpp"
#include "gameopt/game_launch.hpp"
#include "lib/commands.hpp"

namespace quorvel {

const std::string& steam_image_origin() {
  static const std::string origin = [] {
    const auto deploy = read_deploy_config(embedded_deploy_config());
    return deploy && !deploy->image_origins.empty() ? deploy->image_origins.front() : std::string();
  }();
  return origin;
}

void refresh_game_index(AppState& state) {
  gameopt::GameIndex index = gameopt::build_game_index(state.machine(), steam_image_origin());
  std::swap(*state.game_by_exe.lock(), index.game_by_exe);
  std::swap(*state.profile_exes.lock(), index.profile_exes);
  std::swap(*state.games.lock(), index.games);
  // The previous index goes with `index`, after every lock was released.
}

std::vector<gameopt::GameInfo> list_games_command(const CommandContext& context, bool refresh) {
  AppState& state = app_state(context);
  if (refresh) refresh_game_index(state);
  return *state.games.lock();
}

Status launch_game_command(const CommandContext& context, std::string id) {
  AppState& state = app_state(context);
  const auto game = gameopt::find_listed_game(*state.games.lock(), id);
  return gameopt::launch_game(state.machine().shell(), game);
}

void register_gameopt_commands(CommandTable& table) {
  table.set_frame<&list_games_command>("list_games");
  table.set_frame<&launch_game_command>("launch_game");
}

}  // namespace quorvel
