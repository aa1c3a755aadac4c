#pragma once

// Starting a listed game through its store client.

#include <optional>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "gameopt/game_info.hpp"
#include "platform/shell.hpp"

namespace quorvel::gameopt {

// The first game of the list whose id is exactly `id` (case-sensitive).
[[nodiscard]] std::optional<GameInfo> find_listed_game(const std::vector<GameInfo>& games, std::string_view id);

// How the launch failure names a store: "Steam", "Epic Games Launcher", "EA app", "emulador",
// else "launcher".
[[nodiscard]] std::string_view launcher_label(std::string_view launcher);

// Hands the game's launch address to the shell. Errors: "Jogo não encontrado." without a game;
// "Abra o NAME pelo launcher dele." for a game without a launch address; "Não foi possível abrir
// o LABEL. Ele está instalado?" when the shell refuses the address. Success only says the shell
// took the address, not that the game started.
[[nodiscard]] Status launch_game(platform::Shell& shell, const std::optional<GameInfo>& game);

}  // namespace quorvel::gameopt
