#pragma once

// The game index: the installed games, the executable names that tell a running game apart, and
// the executable names the process tools keep their hands off; and the one way every game
// feature finds a game's built-in profile.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gamecfg/game_profile.hpp"
#include "gameopt/game_info.hpp"
#include "platform/machine.hpp"

namespace quorvel::gameopt {

// Lower-cased executable file name -> the display name of its game.
using GameByExe = std::map<std::string, std::string>;
// Lower-cased executable file names that belong to games.
using ProfileExes = std::set<std::string>;

struct GameIndex {
  std::vector<GameInfo> games;
  GameByExe game_by_exe;
  ProfileExes profile_exes;
};

// The per-game caps of the install-folder walks.
inline constexpr std::size_t kMappedExesPerGame = 40;   // names the executable map takes from one folder
inline constexpr std::size_t kKnownExesPerGame = 400;   // names the executable set takes from one folder
inline constexpr int kMapWalkDepth = 4;                 // folder levels below the install folder
inline constexpr int kSetWalkDepth = 5;

// The built-in profile of a game: by identity first (the Steam app ids, the Epic AppName
// ignoring ASCII case, "quorvel:" + the profile id), in table order; else by name, the longest
// name key contained in the lower-cased name winning (the table's order between keys of equal
// length), so a sequel whose name holds its predecessor's never resolves to the older game.
// None when nothing matches.
[[nodiscard]] const gamecfg::GameProfile* find_game_profile(const GameInfo& game);

// Builds the whole index from a fresh scan and two bounded walks of every install folder: the
// map takes each profile's executables (the last game that resolves to a profile wins them) and
// the first 40 executables of every other game's folder down to four levels (a name found first
// stays with its game), leaving out installers, crash reporters, updaters and the like; the set
// holds every profile's executables and the first 400 executables of every folder down to five
// levels. Each walk stops as soon as its cap is reached. Never fails.
[[nodiscard]] GameIndex build_game_index(platform::Machine& machine, std::string_view image_origin);

// The same from a given game list (already scanned).
[[nodiscard]] GameIndex index_games(platform::Files& files, std::vector<GameInfo> games);

}  // namespace quorvel::gameopt
