/*
 * Start-up opens two counter queries, picks the adapter whose temperature is read and takes a
 * first processor-load reading; each later sample reads again, so its loads cover the time between
 * the two. The sampler carries those handles and baselines from one call to the next, which is why
 * sampling changes it. A source that was not opened, or that fails in one round, leaves its fields
 * unset and does not stop the others. The JSON writers turn unset values into null.
 */
#include "hardware/metrics.hpp"

#include <array>
#include <cstring>

namespace quorvel {
namespace {

namespace gfx = platform::gfx;
namespace pdh = platform::pdh;

// Performance and frequency are needed together: if either cannot be added, the query is closed
// again so that it does not leak. The limit and thermal counters may be missing and then stay
// unset. The collection at the end is the baseline, because a counter computed from two readings
// has no value after the first.
std::optional<CpuQuery> open_cpu_query(platform::Counters& counters) {
  const auto query = counters.open_query();
  if (!query) return std::nullopt;
  const auto performance = counters.add_english_counter(*query, kCpuPerformancePath);
  const auto frequency = counters.add_english_counter(*query, kCpuFrequencyPath);
  if (!performance || !frequency) {
    (void)counters.close_query(*query);
    return std::nullopt;
  }
  CpuQuery q{*query, *performance, *frequency, std::nullopt, std::nullopt};
  if (const auto limit = counters.add_english_counter(*query, kCpuLimitPath)) q.limit = *limit;
  if (const auto thermal = counters.add_english_counter(*query, kThermalZonePath)) q.thermal = *thermal;
  (void)counters.collect_query_data(*query);
  return q;
}

// The adapter with the most dedicated memory carries the temperature worth showing; of two
// equal ones the first stays.
std::optional<platform::Luid> find_sensor_adapter(platform::Graphics& graphics) {
  auto factory = graphics.create_dxgi_factory1();
  if (!factory) return std::nullopt;
  std::optional<platform::Luid> kept;
  std::uint64_t kept_memory = 0;
  for (std::uint32_t index = 0;; ++index) {
    auto adapter = (*factory)->enum_adapters1(index);
    // Past the last adapter the enumeration gives nothing, and this is the loop's only way out.
    if (!adapter || !*adapter) break;
    const auto desc = (*adapter)->get_desc1();
    if (!desc || is_software_adapter(*desc)) continue;
    // The `!kept` test lets an adapter that reports 0 bytes of dedicated memory be chosen when
    // nothing better follows; 0 > 0 alone would refuse it.
    if (!kept || desc->dedicated_video_memory > kept_memory) {
      // Only the LUID is kept, since the factory and its adapters end with this function;
      // gpu_temperature opens the adapter again from it at each sample.
      kept = desc->adapter_luid;
      kept_memory = desc->dedicated_video_memory;
    }
  }
  return kept;
}

std::optional<double> formatted(platform::Counters& counters, platform::PdhCounter counter) {
  const auto value = counters.get_formatted_counter_value(counter);
  // The call can succeed and still carry a status that says the number is not usable, so both are
  // tested.
  if (!value || value->c_status != pdh::PDH_CSTATUS_VALID_DATA) return std::nullopt;
  return value->value;
}

// Thermal zones report tenths of a kelvin; readings outside 5 to 125 °C are sensors that lie.
std::optional<double> hottest_zone(platform::Counters& counters, platform::PdhCounter thermal) {
  const auto zones = read_counter_array(counters, thermal);
  if (!zones) return std::nullopt;
  std::optional<double> hottest;
  for (const auto& [name, tenths_kelvin] : *zones) {
    // A reading of 3032 is 303.2 K, so 30.05 °C; a reading of 0 gives -273.15 and is dropped. The
    // range takes in 5 and leaves out 125.
    const double celsius = tenths_kelvin / 10.0 - 273.15;
    if (celsius >= 5 && celsius < 125 && (!hottest || celsius > *hottest)) hottest = celsius;
  }
  return hottest;
}

std::optional<float> gpu_temperature(platform::Graphics& graphics, platform::Luid luid) {
  const platform::KmtOpen open = graphics.d3dkmt_open_adapter_from_luid(luid);
  // An NTSTATUS below zero is a failure; no handle was opened then, so there is none to close.
  if (open.status < 0) return std::nullopt;
  std::array<std::uint8_t, gfx::ADAPTER_PERFDATA_SIZE> perf{};
  const platform::NtStatus status = graphics.d3dkmt_query_adapter_info(open.adapter, gfx::KMTQAITYPE_ADAPTERPERFDATA, perf);
  // Closed before the query's status is looked at, so that a failed query does not leave the
  // adapter handle open.
  graphics.d3dkmt_close_adapter(open.adapter);
  if (status < 0) return std::nullopt;
  std::uint32_t tenths = 0;
  // Copied byte by byte because the buffer is a plain byte array, with no promise of alignment for
  // a 32-bit read.
  std::memcpy(&tenths, perf.data() + gfx::ADAPTER_PERFDATA_TEMPERATURE_OFFSET, sizeof tenths);
  // The buffer starts zeroed, so 0 counts as no reading; 650 gives 65.0 °C.
  if (tenths == 0) return std::nullopt;
  return static_cast<float>(tenths / 10.0);
}

std::optional<float> as_f32(const std::optional<double>& v) {
  return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
}


template <class T>
Json nullable(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

Json to_json(const BatteryStatus& b) {
  Json j = Json::object();
  j["percent"] = b.percent ? Json(*b.percent) : Json(nullptr);
  j["onAc"] = b.on_ac;
  return j;
}

std::optional<BatteryStatus> read_battery(platform::SystemInfo& system) {
  const auto status = system.get_system_power_status();
  if (!status) return std::nullopt;
  if (status->battery_flag == platform::power::BATTERY_FLAG_NO_BATTERY ||
      status->battery_flag == platform::power::BATTERY_FLAG_UNKNOWN) {
    return std::nullopt;
  }
  BatteryStatus b;
  // Windows reports 255 for a charge it does not know. The battery is then still returned, with
  // its percentage unset.
  if (status->battery_life_percent <= 100) b.percent = status->battery_life_percent;
  b.on_ac = status->ac_line_status == platform::power::AC_LINE_ONLINE;
  return b;
}

MetricsSampler open_metrics_sampler(platform::Machine& machine) {
  MetricsSampler s;
  s.system = SystemSnapshot::create(machine);
  s.system.refresh_cpu_usage(machine.system_info());
  s.gpu = open_gpu_query(machine.counters());
  s.cpu = open_cpu_query(machine.counters());
  s.sensor_adapter = find_sensor_adapter(machine.graphics());
  s.adapters = list_gpu_adapters(machine.graphics());
  return s;
}

MetricsSample sample_metrics(platform::Machine& machine, MetricsSampler& sampler) {
  MetricsSample m;
  platform::SystemInfo& system = machine.system_info();
  platform::Counters& counters = machine.counters();

  sampler.system.refresh_cpu_usage(system);

  if (const auto memory = system.global_memory_status_ex()) {
    m.ramTotal = memory->total_phys;
    // The smaller of the two is subtracted, so the unsigned result cannot wrap: if more memory
    // were reported free than exists, the used amount would be 0.
    m.ramUsed = memory->total_phys - std::min(memory->avail_phys, memory->total_phys);
    // The snapshot gets the same reading, and collect_system_info later takes its memory total
    // from the snapshot.
    sampler.system.refresh_memory(*memory);
  }

  if (sampler.gpu) {
    const GpuUsageSample gpu = sample_gpu_usage(counters, *sampler.gpu);
    m.gpuUsage = gpu.usage;
    m.gpuDedicatedUsed = gpu.dedicated_used;
    m.gpuSharedUsed = gpu.shared_used;
  }

  std::optional<double> performance;
  std::optional<double> frequency;
  // The formatted values are computed from what was last collected, so the collection must come
  // first. When it fails, the processor fields in this block stay unset and the clocks come from
  // the fallback below.
  if (sampler.cpu && counters.collect_query_data(sampler.cpu->query)) {
    std::optional<double> temperature;
    if (sampler.cpu->thermal) temperature = hottest_zone(counters, *sampler.cpu->thermal);
    performance = formatted(counters, sampler.cpu->performance);
    frequency = formatted(counters, sampler.cpu->frequency);
    // Performance and frequency decide for the whole group: if either is missing, the temperature
    // and the limit are not published either.
    if (performance && frequency) {
      std::optional<double> limit;
      if (sampler.cpu->limit) limit = formatted(counters, *sampler.cpu->limit);
      m.cpuPerfPct = as_f32(performance);
      m.cpuLimitPct = as_f32(limit);
      m.cpuTempC = as_f32(temperature);
    } else {
      performance.reset();
      frequency.reset();
    }
  }

  if (performance && frequency && *frequency > 0) {
    // The performance counter is a percentage of the frequency counter and can pass 100 under
    // boost: 3600 MHz at 125 % gives 4500 MHz. A frequency of 0 takes the other branch.
    m.cpuMhz = saturating_u64(*frequency * *performance / 100.0);
    m.cpuBaseMhz = saturating_u64(*frequency);
  } else {
    std::uint64_t fastest = 0;
    // The highest clock of the listed processors stands for both the current and the base value;
    // an empty list gives 0.
    for (const SystemSnapshot::Cpu& cpu : sampler.system.cpus()) fastest = std::max(fastest, cpu.frequency);
    m.cpuMhz = fastest;
    m.cpuBaseMhz = fastest;
  }

  // The total and the per-core loads both rest on the refresh at the top of this call, so they
  // describe the same interval.
  m.cpuUsage = sampler.system.global_cpu_usage();
  for (const SystemSnapshot::Cpu& cpu : sampler.system.cpus()) m.cpuPerCore.push_back(cpu.usage);

  if (sampler.sensor_adapter) m.gpuTempC = gpu_temperature(machine.graphics(), *sampler.sensor_adapter);
  m.battery = read_battery(system);
  // Taken last, so the timestamp marks the end of the sample, after the slower reads.
  m.timestamp = platform::unix_millis(machine.clock().now());
  return m;
}


Json to_json(const MetricsSample& m) {
  Json j = Json::object();
  j["timestamp"] = m.timestamp;
  j["cpuUsage"] = json_f32(m.cpuUsage);
  Json per_core = Json::array();
  for (const float usage : m.cpuPerCore) per_core.push_back(json_f32(usage));
  j["cpuPerCore"] = std::move(per_core);
  j["cpuMhz"] = m.cpuMhz;
  j["cpuBaseMhz"] = m.cpuBaseMhz;
  j["cpuPerfPct"] = json_f32_or_null(m.cpuPerfPct);
  j["cpuLimitPct"] = json_f32_or_null(m.cpuLimitPct);
  j["cpuTempC"] = json_f32_or_null(m.cpuTempC);
  j["gpuTempC"] = json_f32_or_null(m.gpuTempC);
  j["ramUsed"] = m.ramUsed;
  j["ramTotal"] = m.ramTotal;
  j["gpuUsage"] = json_f32_or_null(m.gpuUsage);
  j["gpuDedicatedUsed"] = nullable(m.gpuDedicatedUsed);
  j["gpuSharedUsed"] = nullable(m.gpuSharedUsed);
  j["battery"] = m.battery ? to_json(*m.battery) : Json(nullptr);
  return j;
}

}  // namespace quorvel
