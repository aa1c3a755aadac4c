#pragma once

// The rank statistic the network tests report: from the values sorted ascending, the one at
// index min(L, round(fraction × L)) with L = count - 1, rounding halves away from zero, in
// 64-bit floats (with ten values the median is index round(4.5) = 5, the upper middle one).

#include <optional>
#include <vector>

namespace quorvel {

// None for no values; the values are taken by copy and sorted.
[[nodiscard]] std::optional<double> rank_value(std::vector<double> values, double fraction);

}  // namespace quorvel
