#pragma once

// Reading performance counters: every instance of a counter at once, and the graphics load
// and memory that the dashboard and the game session report. Neither keeps state of its own;
// different queries can be read from different threads at the same time.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/counters.hpp"

namespace quorvel {

// Every instance of a counter of a collected query with a valid value, as (instance name,
// value), in the system's order; the error when the counter cannot be read.
[[nodiscard]] platform::OsResult<std::vector<std::pair<std::string, double>>> read_counter_array(
    platform::Counters& counters, platform::PdhCounter counter);

inline constexpr const char* kGpuUtilizationPath = "\\GPU Engine(*engtype_3D)\\Utilization Percentage";
inline constexpr const char* kGpuDedicatedPath = "\\GPU Adapter Memory(*)\\Dedicated Usage";
inline constexpr const char* kGpuSharedPath = "\\GPU Adapter Memory(*)\\Shared Usage";

// A query with the three graphics counters; it exists only with all three.
struct GpuQuery {
  platform::PdhQuery query = 0;
  platform::PdhCounter utilization = 0;
  platform::PdhCounter dedicated = 0;
  platform::PdhCounter shared = 0;
};

// Opens the query, adds the three counters and collects it once, so that the first sample
// already has an interval to measure. None when the query cannot be opened or any counter
// cannot be added (the query is closed again then).
[[nodiscard]] std::optional<GpuQuery> open_gpu_query(platform::Counters& counters);

struct GpuUsageSample {
  std::optional<std::uint64_t> dedicated_used;  // bytes, all adapters together
  std::optional<std::uint64_t> shared_used;     // bytes, all adapters together
  std::optional<float> usage;                   // percent of the busiest adapter's 3D engines
};

// Collects the query and reads its three counters; what cannot be read is none.
[[nodiscard]] GpuUsageSample sample_gpu_usage(platform::Counters& counters, const GpuQuery& query);

// The adapter an engine instance belongs to: the text after the first "luid_" up to the next
// "_phys" (or the end); the empty text when the name has no "luid_".
[[nodiscard]] std::string gpu_adapter_key(std::string_view instance);

// A double as an unsigned 64-bit count: not a number or negative gives 0, too large the
// largest value; a fraction is dropped.
[[nodiscard]] std::uint64_t saturating_u64(double value);

}  // namespace quorvel
