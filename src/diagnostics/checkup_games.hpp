#pragma once

// The games the check-up looks at: which of the installed games lie on a hard disk.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/inventory_scan.hpp"
#include "gameopt/game_info.hpp"

namespace quorvel {

// The names of the cached games whose install folder lies on a partition of a hard disk
// (media 3), in list order: the folder's first character is its drive letter (a folder shorter
// than two bytes is never matched), matched to the first one-letter partition of that letter
// (ASCII case ignored) and that partition to the first disk whose id equals its disk number. A
// game whose drive the scan does not know is not reported, so an empty scan reports none.
[[nodiscard]] std::vector<std::string> games_on_hard_disk(std::span<const gameopt::GameInfo> games,
                                                          const RawScan& scan);

}  // namespace quorvel
