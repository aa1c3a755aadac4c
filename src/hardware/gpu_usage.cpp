/*
 * Reads graphics load and memory through one performance-counter query that is opened once and
 * then sampled repeatedly. open_gpu_query makes the first collection and sample_gpu_usage collects
 * again before it reads, so a percentage covers the time since the previous collection. Engine
 * instances are grouped by the adapter key in their names, while memory instances are simply added
 * up. The caller owns the query once it is returned, as nothing here closes it after a successful
 * open.
 */
#include "hardware/gpu_usage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace quorvel {

platform::OsResult<std::vector<std::pair<std::string, double>>> read_counter_array(platform::Counters& counters,
                                                                                    platform::PdhCounter counter) {
  std::uint32_t bytes = 0;
  // bytes goes in as 0 to ask for the size; on PDH_MORE_DATA it holds the size needed, so 100
  // becomes 104 and then 112 for the second call.
  auto items = counters.get_formatted_counter_array(counter, bytes);
  if (!items) {
    if (items.error().code != platform::pdh::PDH_MORE_DATA) return platform::os_fail(items.error());
    // The buffer PDH asked for, in whole 8-byte words and one more; one try only, as the
    // instances can change between the two calls.
    bytes = (bytes + 7) / 8 * 8 + 8;
    items = counters.get_formatted_counter_array(counter, bytes);
    if (!items) return platform::os_fail(items.error());
  }
  std::vector<std::pair<std::string, double>> out;
  out.reserve(items->size());
  for (platform::PdhItem& item : *items) {
    // An instance without valid data is dropped alone, so an empty list is still a successful
    // reading.
    if (item.value.c_status == platform::pdh::PDH_CSTATUS_VALID_DATA) out.emplace_back(std::move(item.name), item.value.value);
  }
  return out;
}

std::optional<GpuQuery> open_gpu_query(platform::Counters& counters) {
  const auto query = counters.open_query();
  if (!query) return std::nullopt;
  const auto utilization = counters.add_english_counter(*query, kGpuUtilizationPath);
  const auto dedicated = counters.add_english_counter(*query, kGpuDedicatedPath);
  const auto shared = counters.add_english_counter(*query, kGpuSharedPath);
  if (!utilization || !dedicated || !shared) {
    (void)counters.close_query(*query);
    return std::nullopt;
  }
  (void)counters.collect_query_data(*query);
  return GpuQuery{*query, *utilization, *dedicated, *shared};
}

std::string gpu_adapter_key(std::string_view instance) {
  const std::size_t luid = instance.find("luid_");
  if (luid == std::string_view::npos) return {};
  const std::size_t start = luid + 5;
  const std::size_t phys = instance.find("_phys", start);
  return std::string(instance.substr(start, phys == std::string_view::npos ? std::string_view::npos : phys - start));
}

std::uint64_t saturating_u64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  // The limit is 2^64, since the largest unsigned 64-bit integer has no exact double; converting a
  // value at or above the limit would be undefined behaviour.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

namespace {

std::optional<std::uint64_t> total_bytes(platform::Counters& counters, platform::PdhCounter counter) {
  const auto values = read_counter_array(counters, counter);
  if (!values) return std::nullopt;
  double sum = 0;
  for (const auto& [name, value] : *values) sum += value;
  return saturating_u64(sum);
}

}  // namespace

GpuUsageSample sample_gpu_usage(platform::Counters& counters, const GpuQuery& query) {
  GpuUsageSample sample;
  if (!counters.collect_query_data(query.query)) return sample;

  if (const auto engines = read_counter_array(counters, query.utilization)) {
    // Every process and every 3D engine of one adapter add up; the busiest adapter is the load.
    std::map<std::string, double> per_adapter;
    for (const auto& [name, value] : *engines) per_adapter[gpu_adapter_key(name)] += value;
    double busiest = 0;
    for (const auto& [key, sum] : per_adapter) {
      if (sum > busiest) busiest = sum;  // a sum that is not a number is passed over
    }
    // Engines working in parallel can sum past 100, hence the cap: 70 and 50 on one adapter show
    // as 100.
    sample.usage = static_cast<float>(std::min(busiest, 100.0));
  }
  sample.dedicated_used = total_bytes(counters, query.dedicated);
  sample.shared_used = total_bytes(counters, query.shared);
  return sample;
}

}  // namespace quorvel
