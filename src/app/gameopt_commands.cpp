/*
 * Keeps the game index in AppState fresh and runs the page's per-game commands against it. Such a
 * command first copies the game out of the list by id, which frees the list's lock, and then works
 * on the copy, under the Store's lock where saved state is involved. The drift check at a
 * session's end follows the same path but starts from the game's name.
 */
#include "app/gameopt_commands.hpp"

#include <utility>

#include "app/app_context.hpp"
#include "common/winpath.hpp"
#include "gameopt/game_configs.hpp"
#include "gameopt/game_gpu.hpp"
#include "gameopt/game_index.hpp"
#include "gameopt/game_launch.hpp"
#include "lib/commands.hpp"

namespace quorvel {

const std::string& steam_image_origin() {
  // Computed at the first call and kept for the life of the process; initialisation of a local
  // static is thread-safe, so concurrent first calls wait for one result. A configuration that
  // can't be read, or one without image origins, gives an empty string.
  static const std::string origin = [] {
    const auto deploy = read_deploy_config(embedded_deploy_config());
    return deploy && !deploy->image_origins.empty() ? deploy->image_origins.front() : std::string();
  }();
  return origin;
}

void refresh_game_index(AppState& state) {
  gameopt::GameIndex index = gameopt::build_game_index(state.machine(), steam_image_origin());
  // Swapping keeps each lock short: the containers trade contents, and freeing the old ones is
  // left to the end of the function. Between two swaps a reader can meet the new executable map
  // beside the old game list, so code must not rely on the three matching at every moment.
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
  // An unknown id isn't turned away here, unlike in the commands that use `find_game`: the empty
  // result goes on to `launch_game`, which decides the answer.
  const auto game = gameopt::find_listed_game(*state.games.lock(), id);
  return gameopt::launch_game(state.machine().shell(), game);
}

Result<gameopt::GameInfo> find_game(AppState& state, std::string_view id) {
  auto game = gameopt::find_listed_game(*state.games.lock(), id);
  if (!game) return fail("Jogo não encontrado.");
  return std::move(*game);
}

// Joins the path and nothing more; the folder isn't created here.
std::string game_backup_root(const AppState& state) { return winpath::join(state.data_dir, "game-backups"); }

std::optional<gameopt::GameDrift> session_game_drift(AppState& state, std::string_view game_name) {
  std::optional<gameopt::GameInfo> game;
  {
    // The game is copied out and the list released at the end of this block, because the check
    // below takes the Store's lock and the two must not be held together. With two games of the
    // same name, the first in the list is checked.
    const auto games = state.games.lock();
    for (const gameopt::GameInfo& listed : *games) {
      if (listed.name == game_name) {
        game = listed;
        break;
      }
    }
  }
  if (!game) return std::nullopt;
  // The guard is a temporary of this call, so the Store stays locked for the whole check and is
  // free again before the result is examined.
  auto drift = gameopt::check_game_drift(state.machine(), state.store.lock(), *game);
  // A dismissed drift counts as none here, so a session's end doesn't announce it again;
  // `list_game_drift_command` applies no such filter.
  if (!drift || drift->dismissed) return std::nullopt;
  return drift;
}

void announce_game_drift(const shell::AppHandle& app, AppState& state, std::string_view game_name) {
  if (const auto drift = session_game_drift(state, game_name)) {
    (void)app.emit(kGameDriftEvent, gameopt::to_json(*drift));
  }
}

Result<gameopt::GameOptimization> get_game_optimization_command(const CommandContext& context, std::string id) {
  AppState& state = app_state(context);
  const auto game = find_game(state, id);
  if (!game) return tl::unexpected(game.error());
  return gameopt::build_game_optimization_view(state.machine(), state.store.lock(), *game);
}

Result<std::uint32_t> apply_game_optimization_command(const CommandContext& context, std::string id,
                                                      std::optional<std::uint32_t> fps_cap) {
  AppState& state = app_state(context);
  const auto game = find_game(state, id);
  if (!game) return tl::unexpected(game.error());
  // `fps_cap` is passed on as the page sent it, and a missing value stays missing. The cap stored
  // for the game isn't consulted, which is the difference from reapplying.
  return gameopt::apply_game_configs(state.machine(), state.store.lock(), game_backup_root(state), *game, fps_cap);
}

Result<std::uint32_t> reapply_game_optimization_command(const CommandContext& context, std::string id) {
  AppState& state = app_state(context);
  const auto game = find_game(state, id);
  if (!game) return tl::unexpected(game.error());
  // A named guard, so that reading the cap and applying the files happen under one lock; with two
  // separate locks another command could change the cap in between.
  const auto store = state.store.lock();
  std::optional<std::uint32_t> cap;
  // With 144 stored for this game, `cap` becomes 144; with no entry it stays empty and the files
  // are applied without a cap.
  if (const auto it = store->game_caps.find(game->id); it != store->game_caps.end()) cap = it->second;
  return gameopt::apply_game_configs(state.machine(), store, game_backup_root(state), *game, cap);
}

Status revert_game_optimization_command(const CommandContext& context, std::string id) {
  AppState& state = app_state(context);
  const auto game = find_game(state, id);
  if (!game) return tl::unexpected(game.error());
  return gameopt::revert_game_configs(state.machine(), state.store.lock(), game_backup_root(state), *game);
}

std::vector<gameopt::GameDrift> list_game_drift_command(const CommandContext& context) {
  AppState& state = app_state(context);
  // The list is copied so its lock is gone before the Store's is taken. The Store is then held
  // across the loop, which judges each game against the same saved state.
  const std::vector<gameopt::GameInfo> games = *state.games.lock();
  const auto store = state.store.lock();
  std::vector<gameopt::GameDrift> drifts;
  for (const gameopt::GameInfo& game : games) {
    // Games without drift are left out, so the answer can be shorter than the list, or empty.
    if (auto drift = gameopt::check_game_drift(state.machine(), store, game)) drifts.push_back(std::move(*drift));
  }
  return drifts;
}

Status dismiss_game_drift_command(const CommandContext& context, std::string id) {
  AppState& state = app_state(context);
  const auto game = find_game(state, id);
  if (!game) return tl::unexpected(game.error());
  return gameopt::dismiss_game_drift_state(state.machine(), state.store.lock(), *game);
}

Status set_game_gpu_command(const CommandContext& context, std::string id, bool dedicated) {
  AppState& state = app_state(context);
  const auto game = find_game(state, id);
  if (!game) return tl::unexpected(game.error());
  // Works on the machine alone: the preference isn't written to the Store here, so its lock isn't
  // needed.
  return gameopt::set_game_gpu_preference(state.machine(), *game, dedicated);
}

void register_gameopt_commands(CommandTable& table) {
  table.set_frame<&list_games_command>("list_games");
  table.set_frame<&launch_game_command>("launch_game");
  table.set_frame<&get_game_optimization_command>("get_game_optimization");
  table.set_frame<&apply_game_optimization_command>("apply_game_optimization");
  table.set_frame<&reapply_game_optimization_command>("reapply_game_optimization");
  table.set_frame<&revert_game_optimization_command>("revert_game_optimization");
  table.set_frame<&list_game_drift_command>("list_game_drift");
  table.set_frame<&dismiss_game_drift_command>("dismiss_game_drift");
  table.set_frame<&set_game_gpu_command>("set_game_gpu");
}

}  // namespace quorvel
