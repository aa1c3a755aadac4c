#pragma once

// The tips and menu steps of the built-in profiles, kept apart from the profile table because
// they are long pt-BR texts; the table takes them over by profile id.

#include <string>
#include <string_view>
#include <vector>

#include "gamecfg/game_profile.hpp"

namespace quorvel::gamecfg {

struct GameAdvice {
  std::string_view profile_id;
  std::vector<std::string> tips;
  std::vector<MenuSetting> menu;
};

// The advice of every profile, in table order, built anew at each call: the profile table
// takes it over once and is then the only holder of these texts.
[[nodiscard]] std::vector<GameAdvice> game_advice();

}  // namespace quorvel::gamecfg
