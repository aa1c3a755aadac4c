#pragma once

// The product series inside a graphics adapter's name, read the way the check-up and the
// hardware report judge a card's generation. Pure text functions; a name they cannot read
// gives none.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// GeForce: the number after the first "GTX", else "RTX", else "GT " (upper-cased name): three
// digits give their first (970 is 9), four their first two (1080 is 10, 4090 is 40). A keyword
// followed by no readable number gives none; the next keyword is not tried.
[[nodiscard]] std::optional<std::uint32_t> nvidia_series(std::string_view name);

// Radeon: the four digits right after the first "RX " give their first (6800 is 6); any other
// count gives none (RX 580, RX Vega 64).
[[nodiscard]] std::optional<std::uint32_t> radeon_series(std::string_view name);

}  // namespace quorvel
