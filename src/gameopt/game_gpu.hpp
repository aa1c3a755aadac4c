#pragma once

// The per-user graphics preference of Windows, per executable: pinning a game's executables
// to the high-performance GPU, or handing the choice back to Windows. The registry is the only
// record of the pin; nothing goes into the Store.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "gameopt/game_info.hpp"
#include "platform/machine.hpp"

namespace quorvel::gameopt {

// HKCU key of the preferences: one REG_SZ value per executable, named after its full path.
inline constexpr std::string_view kGpuPreferencesKey = "Software\\Microsoft\\DirectX\\UserGpuPreferences";
// What a pin writes: 2 selects the high-performance GPU.
inline constexpr std::string_view kDedicatedGpuPreference = "GpuPreference=2;";

// The full paths of the files named like one of the executables (Unicode lower-casing on both
// sides) in the install folder and its sub-folders down to five levels, in walk order (the
// folder listed last is walked first). Links are followed; a folder is never taken for an
// executable. Never fails; an unreadable folder is skipped.
[[nodiscard]] std::vector<std::string> find_game_exes(platform::Files& files, std::span<const std::string> names,
                                                      std::string_view install_dir);

// Whether every executable is pinned (its value's text holds "GpuPreference=2"); false for an
// empty list.
[[nodiscard]] bool gpu_pinned(platform::Registry& registry, std::span<const std::string> exes);

// Pins every executable of the game's profile found in its install folder to the dedicated GPU
// (or removes the pins). Errors: "Este jogo ainda não tem perfil no Quorvel.", "Não encontrei o
// executável do jogo na pasta de instalação." and the registry writer's texts (the executables
// before the failing one keep their new state).
[[nodiscard]] Status set_game_gpu_preference(platform::Machine& machine, const GameInfo& game, bool dedicated);

}  // namespace quorvel::gameopt
