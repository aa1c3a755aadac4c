/*
 * Looks up a game in a list by its id, hands its launch address to the shell and turns a failure
 * into a message for the user.
 */
#include "gameopt/game_launch.hpp"

#include <algorithm>

namespace quorvel::gameopt {

std::optional<GameInfo> find_listed_game(const std::vector<GameInfo>& games, std::string_view id) {
  const auto it = std::find_if(games.begin(), games.end(), [&](const GameInfo& game) { return game.id == id; });
  // The result is a copy, so it stays usable after the list changes.
  if (it == games.end()) return std::nullopt;
  return *it;
}

std::string_view launcher_label(std::string_view launcher) {
  if (launcher == "steam") return "Steam";
  if (launcher == "epic") return "Epic Games Launcher";
  if (launcher == "ea") return "EA app";
  if (launcher == "emulator") return "emulador";
  // Other launchers, such as "riot", get a generic word that still fits the failure sentence.
  return "launcher";
}

Status launch_game(platform::Shell& shell, const std::optional<GameInfo>& game) {
  if (!game) return fail("Jogo não encontrado.");
  if (game->launchTarget.empty()) return fail("Abra o " + game->name + " pelo launcher dele.");
  if (!shell.open(game->launchTarget)) {
    return fail("Não foi possível abrir o " + std::string(launcher_label(game->launcher)) + ". Ele está instalado?");
  }
  return {};
}

}  // namespace quorvel::gameopt
