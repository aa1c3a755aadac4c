#include <cstdio>

#include "app/gameopt_commands.hpp"
#include "common/json.hpp"
#include "dev_command.hpp"
#include "gameopt/game_index.hpp"

namespace quorvel::dev {
namespace {

const DevCommand kSelf{"games", "games", nullptr};

}  // namespace

// The game index as the program builds it on this PC: every game with its launch target (which
// the page never sees), the map from executable to game and the set of game executables.
int run_games(DevContext& context, Args args) {
  if (!args.empty()) return usage_error(kSelf);
  const gameopt::GameIndex index = gameopt::build_game_index(context.machine(), steam_image_origin());
  Json games = Json::array();
  for (const gameopt::GameInfo& game : index.games) {
    Json entry = to_json(game);
    entry["launchTarget"] = game.launchTarget;
    games.push_back(std::move(entry));
  }
  Json by_exe = Json::object();
  for (const auto& [exe, name] : index.game_by_exe) by_exe[exe] = name;
  Json exes = Json::array();
  for (const std::string& exe : index.profile_exes) exes.push_back(exe);
  Json out = Json::object();
  out["games"] = std::move(games);
  out["gameByExe"] = std::move(by_exe);
  out["profileExes"] = std::move(exes);
  std::printf("%s\n", dump_pretty(out).c_str());
  return 0;
}

}  // namespace quorvel::dev
