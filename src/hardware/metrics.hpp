#pragma once

// Live metrics: the long-lived counter queries and handles opened once at start-up, and the
// sample that the dashboard polls. Nothing here fails: a source that cannot be opened or read
// leaves its value null (0 for memory; the facility's clock for the processor clocks).

#include <cstdint>
#include <optional>
#include <vector>

#include "common/json.hpp"
#include "hardware/gpu_probe.hpp"
#include "hardware/gpu_usage.hpp"
#include "hardware/process_table.hpp"
#include "hardware/system_snapshot.hpp"
#include "platform/machine.hpp"

namespace quorvel {

inline constexpr const char* kCpuPerformancePath = "\\Processor Information(_Total)\\% Processor Performance";
inline constexpr const char* kCpuFrequencyPath = "\\Processor Information(_Total)\\Processor Frequency";
inline constexpr const char* kCpuLimitPath = "\\Processor Information(_Total)\\% Performance Limit";
inline constexpr const char* kThermalZonePath = "\\Thermal Zone Information(*)\\High Precision Temperature";

// The processor counters; the query exists only with both required ones.
struct CpuQuery {
  platform::PdhQuery query = 0;
  platform::PdhCounter performance = 0;
  platform::PdhCounter frequency = 0;
  std::optional<platform::PdhCounter> limit;
  std::optional<platform::PdhCounter> thermal;
};

// The battery; none for a PC without one or whose state is unknown.
struct BatteryStatus {
  std::optional<std::uint8_t> percent;  // 0-100; none when Windows does not know it
  bool on_ac = false;

  bool operator==(const BatteryStatus&) const = default;
};

// {"percent": number | null, "onAc": boolean}.
[[nodiscard]] Json to_json(const BatteryStatus& battery);

// GetSystemPowerStatus read as a battery: none when the call fails or there is no system
// battery (or Windows does not know).
[[nodiscard]] std::optional<BatteryStatus> read_battery(platform::SystemInfo& system);

// Held in the application state for the program's life and sampled only by get_metrics. Each
// sample measures the interval since the previous one.
struct MetricsSampler {
  std::optional<GpuQuery> gpu;
  std::optional<CpuQuery> cpu;
  SystemSnapshot system;
  ProcessTable processes;                      // refreshed by the process list, for the pids it asks about
  std::vector<GpuInfo> adapters;               // refreshed by every get_system_info
  std::optional<platform::Luid> sensor_adapter; // the adapter whose temperature is read
};

// Called once at start-up. Collects each query once and refreshes the processor load once, as
// baselines; takes no sample.
[[nodiscard]] MetricsSampler open_metrics_sampler(platform::Machine& machine);

// The answer of get_metrics.
struct MetricsSample {
  std::uint64_t timestamp = 0;  // milliseconds since 1970
  float cpuUsage = 0;
  std::vector<float> cpuPerCore;
  std::uint64_t cpuMhz = 0;
  std::uint64_t cpuBaseMhz = 0;
  std::optional<float> cpuPerfPct;
  std::optional<float> cpuLimitPct;
  std::optional<float> cpuTempC;
  std::optional<float> gpuTempC;
  std::uint64_t ramUsed = 0;
  std::uint64_t ramTotal = 0;
  std::optional<float> gpuUsage;
  std::optional<std::uint64_t> gpuDedicatedUsed;
  std::optional<std::uint64_t> gpuSharedUsed;
  std::optional<BatteryStatus> battery;
};

[[nodiscard]] Json to_json(const MetricsSample& sample);

// One sample. The caller holds the sampler's lock.
[[nodiscard]] MetricsSample sample_metrics(platform::Machine& machine, MetricsSampler& sampler);


}  // namespace quorvel
