#pragma once

// One installed game as the library knows it, and the order in which the list shows games.

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace quorvel::gameopt {

struct GameInfo {
  std::string id;        // "steam:" + app id, "epic:" + AppName, or "quorvel:" + a fixed rule's key
  std::string name;      // as the store record or the fixed rule gives it
  std::string launcher;  // "steam", "epic", "riot", "battlenet", "ubisoft", "ea", "other" or "emulator"
  std::string installDir;
  std::optional<std::uint64_t> sizeBytes;  // Steam and Epic only
  std::optional<std::string> imageUrl;     // Steam only: the cover picture
  bool hasProfile = false;                 // a built-in game profile matches
  bool canLaunch = false;                  // launchTarget is not empty
  // What the shell opens to start the game through its store (Steam and Epic); empty for every
  // other game. Never sent to the interface.
  std::string launchTarget;

  bool operator==(const GameInfo&) const = default;
};

// {id, name, launcher, installDir, sizeBytes, imageUrl, hasProfile, canLaunch}: the launch
// target stays inside the program.
[[nodiscard]] Json to_json(const GameInfo& game);

// Games with a profile first; within each group by the lower-cased name, byte by byte (a text
// before a longer one that starts with it). Used with a stable sort, equal games keep the
// scan's order.
[[nodiscard]] bool game_order(const GameInfo& a, const GameInfo& b);

}  // namespace quorvel::gameopt
