/*
 * Picks an existing value by rounded rank, without interpolating: for 25 values, fraction 0.95
 * gives index round(22.8) = 23.
 */
#include "net/statistics.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel {

std::optional<double> rank_value(std::vector<double> values, double fraction) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t last = values.size() - 1;
  const auto index = static_cast<std::size_t>(std::round(fraction * static_cast<double>(last)));
  return values[std::min(last, index)];
}

}  // namespace quorvel
