/*
 * Answers Windows system queries about memory, power, processors, names and uptime from a machine
 * description. The constructor validates the description and turns it into fixed values, optional
 * failure codes and Wave curves. Each query first returns its configured failure, if it has one,
 * and otherwise computes its result from the clock at the moment of the call. Processor times and
 * the tick count also share one boot moment, which is stored in the state folder so that later
 * instances on that folder continue the same uptime.
 */
#include "platform/sim/sim_system_info.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/text.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// Processor times are counted in units of 100 nanoseconds, ten million to the second.
constexpr double kHundredNs = 1e7;
constexpr std::uint64_t kUserSpace = 0x7FFFFFFE0000ull;  // a 64-bit process's address space

// The presence of the key decides, not its value: a code of 0 still makes the call fail. A
// description that is not an object has no failure.
std::optional<std::uint32_t> failure_of(const json& desc, const char* key, const std::string& where) {
  if (!desc.is_object() || !desc.contains(key)) return std::nullopt;
  return machine_number32(desc[key], where + "." + key);
}

// Converting a negative double to an unsigned integer is undefined, so zero and below are cut off
// first. 1.5 seconds give 15,000,000 units.
std::uint64_t to_units(double seconds) { return seconds <= 0 ? 0 : static_cast<std::uint64_t>(seconds * kHundredNs); }

}  // namespace

SimSystemInfo::SimSystemInfo(StateFolder& folder, Clock& clock, const json& machine) : folder_(folder), clock_(clock) {
  const json& memory = section(machine, "memory");
  // Without a description the PC has 8 GiB, and the page file defaults to a quarter of the memory,
  // here 2 GiB.
  memory_total_ = memory.contains("total") ? machine_bytes(memory["total"], "memory.total") : 8ull << 30;
  page_file_ = memory.contains("page_file") ? machine_bytes(memory["page_file"], "memory.page_file") : memory_total_ / 4;
  memory_load_ = memory.contains("load_pct") ? Wave::parse(memory["load_pct"], "memory", "memory.load_pct", 0, 100) : Wave(40);
  memory_failure_ = failure_of(memory, "fail", "memory");

  // A null battery means the same as a missing one: a PC without a battery.
  if (machine.contains("battery") && !machine["battery"].is_null()) {
    const json& battery = machine["battery"];
    has_battery_ = true;
    if (battery == "unknown") {
      battery_unknown_ = true;
    } else if (battery.is_object()) {
      // Without a percentage the battery still exists, but its charge stays unreported and no
      // level or running time is derived.
      if (battery.contains("percent") && !battery["percent"].is_null()) {
        battery_percent_ = Wave::parse(battery["percent"], "battery", "battery.percent", 0, 100);
      }
      on_ac_ = field_bool(battery, "on_ac", false, "battery");
      saver_ = field_bool(battery, "saver", false, "battery");
      if (battery.contains("flag")) battery_flag_ = static_cast<std::uint8_t>(machine_number(battery["flag"], "battery.flag", 255));
      power_failure_ = failure_of(battery, "fail", "battery");
    } else {
      throw MachineFileError("battery", "must be null, \"unknown\" or an object");
    }
  }

  const json& cpu = section(machine, "processors");
  // Windows counts at most 2048 logical processors (32 groups of 64).
  logical_ = static_cast<std::uint32_t>(machine_number(cpu.value("logical", json(4)), "processors.logical", 2048));
  // Cores default to the number of logical processors, which means one thread per core.
  cores_ = static_cast<std::uint32_t>(machine_number(cpu.value("cores", json(logical_)), "processors.cores", 2048));
  max_mhz_ = static_cast<std::uint32_t>(machine_number(cpu.value("max_mhz", json(3000)), "processors.max_mhz", 1'000'000));
  const Wave usage = cpu.contains("usage") ? Wave::parse(cpu["usage"], "cpu", "processors.usage", 0, 100) : Wave(5);
  const Wave mhz = cpu.contains("mhz") ? Wave::parse(cpu["mhz"], "mhz", "processors.mhz", 0, 1'000'000) : Wave(max_mhz_);
  for (std::uint32_t i = 0; i < logical_; ++i) {
    // The first processors work harder than the last, as on a PC where games favour a few.
    const double weight = logical_ > 1 ? 1.4 - 0.8 * i / (logical_ - 1) : 1.0;
    // The weights fall evenly from 1.4 to 0.6 and average 1, so the mean load stays as configured
    // unless the clamp cuts in. With four processors and a centre of 50, the centres are 70, 56.7,
    // 43.3 and 30.
    const double centre = std::clamp(usage.centre() * weight, 0.0, 100.0);
    // The swing is reduced so that centre plus or minus swing stays within 0 to 100. A swing of 40
    // around 70 shrinks to 30, a factor of 0.75. A steady load has no swing, and the next line
    // avoids dividing by it.
    const double swing = std::min({usage.swing(), centre, 100.0 - centre});
    const double factor = usage.swing() > 0 ? swing / usage.swing() : 0;
    usage_.push_back(usage.shifted(centre, factor, "cpu" + std::to_string(i)));
    mhz_.push_back(mhz.shifted(mhz.centre(), 1.0, "mhz" + std::to_string(i)));
  }
  times_failure_ = failure_of(cpu, "times_fail", "processors");
  power_info_failure_ = failure_of(cpu, "power_fail", "processors");
  topology_failure_ = failure_of(cpu, "topology_fail", "processors");

  net_bios_name_ = field_string(machine, "computer_name", "DESKTOP-QUORVEL");
  host_name_ = net_bios_name_;
  // The host name may differ from the computer name. An object in its place carries a failure
  // code, and host_name_ then keeps the computer name.
  if (machine.contains("host_name")) {
    const json& host = machine["host_name"];
    if (host.is_string()) {
      host_name_ = host.get<std::string>();
    } else {
      (void)as_object(host, "host_name");
      host_name_failure_ = failure_of(host, "fail", "host_name");
    }
  }
  // Matters only until a boot moment is stored; after that, boot_seconds ignores it.
  uptime_at_start_s_ = field_number(machine, "uptime_s", 5 * 3600.0, 0, 1e10);
}

double SimSystemInfo::boot_seconds() {
  std::lock_guard lock(boot_mutex_);
  if (boot_seconds_) return *boot_seconds_;
  // Held across the read and the write, so that two instances starting together cannot each store
  // a boot moment of their own. The mutex above guards the cached value between threads of this
  // instance.
  auto guard = folder_.lock();
  if (const auto text = folder_.read("boot.json")) {
    boot_seconds_ = json::parse(*text).at("boot_s").get<double>();
  } else {
    // The first caller fixes the boot moment: at clock second 100,000 with an uptime of 18,000 it
    // stores 82,000, and later instances read that value.
    boot_seconds_ = clock_seconds(clock_) - uptime_at_start_s_;
    folder_.write("boot.json", json{{"boot_s", *boot_seconds_}}.dump());
  }
  return *boot_seconds_;
}

OsResult<MemoryStatus> SimSystemInfo::global_memory_status_ex() {
  if (memory_failure_) return os_fail(win_error(*memory_failure_));
  const double load = std::clamp(memory_load_.at(clock_seconds(clock_)), 0.0, 100.0);
  MemoryStatus m;
  m.total_phys = memory_total_;
  const auto used = static_cast<std::uint64_t>(static_cast<double>(memory_total_) * load / 100.0);
  // The min keeps the unsigned subtraction from wrapping if rounding pushes `used` above the
  // total.
  m.avail_phys = memory_total_ - std::min(used, memory_total_);
  m.memory_load = static_cast<std::uint32_t>(std::lround(load));
  m.total_page_file = memory_total_ + page_file_;
  // Committed memory is taken as the used memory plus a quarter. With 8 GiB at 40 percent, 3.2 GiB
  // are used and 4 of the 10 GiB are committed, leaving 6. With a small page file the sum can
  // exceed the total, and the min then gives 0.
  m.avail_page_file = m.total_page_file - std::min(m.total_page_file, used + used / 4);
  m.total_virtual = kUserSpace;
  m.avail_virtual = kUserSpace - (512ull << 20);
  return m;
}

OsResult<PowerStatus> SimSystemInfo::get_system_power_status() {
  if (power_failure_) return os_fail(win_error(*power_failure_));
  PowerStatus p;
  if (!has_battery_) {
    p.ac_line_status = power::AC_LINE_ONLINE;
    p.battery_flag = power::BATTERY_FLAG_NO_BATTERY;
    return p;
  }
  if (battery_unknown_) return p;  // everything unknown
  p.ac_line_status = on_ac_ ? 1 : 0;
  p.system_status_flag = saver_ ? 1 : 0;
  if (battery_percent_) {
    const double percent = std::clamp(std::round(battery_percent_->at(clock_seconds(clock_))), 0.0, 100.0);
    p.battery_life_percent = static_cast<std::uint8_t>(percent);
    // The limits are strict: 67 and above is high, 33 to 66 sets no level, 5 to 32 is low.
    // Critical is tested before low because anything below 5 is also below 33.
    p.battery_flag = percent > 66 ? power::BATTERY_FLAG_HIGH : percent < 5 ? power::BATTERY_FLAG_CRITICAL
                                                               : percent < 33 ? power::BATTERY_FLAG_LOW : 0;
    if (on_ac_ && percent < 100) p.battery_flag |= power::BATTERY_FLAG_CHARGING;
    if (!on_ac_) {
      // A full charge lasts four hours, 14,400 seconds, so 50 percent leaves 7,200. On mains power
      // both times keep their defaults.
      p.battery_full_life_time = 4 * 3600;
      p.battery_life_time = static_cast<std::uint32_t>(4 * 3600 * percent / 100);
    }
  } else {
    p.battery_flag = 0;
  }
  // Applied last, so a configured flag replaces the whole computed one, including the charging
  // bit.
  if (battery_flag_) p.battery_flag = *battery_flag_;
  return p;
}

OsResult<std::vector<ProcessorTimes>> SimSystemInfo::processor_times() {
  if (times_failure_) return os_fail(win_error(*times_failure_));
  const double boot = boot_seconds();
  // A clock set back before the boot moment counts as no time passed, which keeps `total` from
  // going negative.
  const double now = std::max(clock_seconds(clock_), boot);
  std::vector<ProcessorTimes> out;
  out.reserve(usage_.size());
  for (const Wave& w : usage_) {
    const double total = now - boot;
    // The integral is in percent-seconds, so dividing by 100 gives busy seconds: 100 seconds at 20
    // percent are 20 busy ones.
    const double busy = std::clamp((w.integral(now) - w.integral(boot)) / 100.0, 0.0, total);
    ProcessorTimes t;
    t.idle_time = to_units(total - busy);
    t.user_time = to_units(busy * 0.7);
    // Kernel time includes idle time, as Windows reports it. With 20 busy seconds out of 100, idle
    // is 80, user 14 and kernel 86, so kernel plus user is the full 100.
    t.kernel_time = t.idle_time + to_units(busy * 0.3);
    out.push_back(t);
  }
  return out;
}

OsResult<std::vector<ProcessorPower>> SimSystemInfo::processor_power_information() {
  if (power_info_failure_) return os_fail(win_error(*power_info_failure_));
  const double now = clock_seconds(clock_);
  std::vector<ProcessorPower> out;
  for (std::uint32_t i = 0; i < logical_; ++i) {
    ProcessorPower p;
    p.number = i;
    p.max_mhz = max_mhz_;
    p.mhz_limit = max_mhz_;
    const double mhz = std::round(mhz_[i].at(now));
    // Guards the conversion to unsigned, which is undefined for a negative value.
    p.current_mhz = mhz <= 0 ? 0 : static_cast<std::uint32_t>(mhz);
    p.max_idle_state = 2;
    out.push_back(p);
  }
  return out;
}

OsResult<std::vector<ProcessorRelation>> SimSystemInfo::logical_processor_information_ex() {
  if (topology_failure_) return os_fail(win_error(*topology_failure_));
  std::vector<ProcessorRelation> out;
  // Integer division: 8 logical processors on 4 cores give 2 threads, so core 0 gets mask 0x3 and
  // core 1 gets 0xC. Zero cores would divide by zero, hence the fallback.
  const std::uint32_t threads = cores_ > 0 ? std::max<std::uint32_t>(1, logical_ / cores_) : 1;
  for (std::uint32_t c = 0; c < cores_; ++c) {
    ProcessorRelation r;
    r.relationship = ProcessorRelationship::processor_core;
    r.size = 48;
    r.flags = threads > 1 ? 1 : 0;
    // A mask has 64 bits and shifting by 64 or more is undefined, so higher processor numbers are
    // left out.
    for (std::uint32_t t = 0; t < threads && c * threads + t < 64; ++t) r.group_mask |= 1ull << (c * threads + t);
    out.push_back(r);
  }
  // The same shift limit applies here, so 64 or more processors take the full mask directly. Four
  // processors give 0xF.
  const std::uint64_t all = logical_ >= 64 ? ~0ull : (1ull << logical_) - 1;
  out.push_back({ProcessorRelationship::numa_node, 80, 0, 0, all});
  for (std::uint32_t c = 0; c < cores_; ++c) {
    // Each core adds three cache records with an empty mask, and one more cache record after the
    // loop covers all processors. Four cores give 20 records in total.
    for (int level = 0; level < 3; ++level) out.push_back({ProcessorRelationship::cache, 48, 0, 0, 0});
  }
  out.push_back({ProcessorRelationship::cache, 48, 0, 0, all});
  out.push_back({ProcessorRelationship::processor_package, 48, 0, 0, all});
  out.push_back({ProcessorRelationship::group, 76, 0, 0, all});
  return out;
}

OsResult<std::string> SimSystemInfo::get_computer_name_ex(ComputerNameFormat format) {
  // A configured failure applies to every name format, the NetBIOS ones included.
  if (host_name_failure_) return os_fail(win_error(*host_name_failure_));
  switch (format) {
    case ComputerNameFormat::net_bios:
    case ComputerNameFormat::physical_net_bios: return ascii_upper(net_bios_name_);
    case ComputerNameFormat::dns_domain:
    case ComputerNameFormat::physical_dns_domain: return std::string();
    default: return host_name_;
  }
}

std::uint64_t SimSystemInfo::get_tick_count64() {
  const double up = clock_seconds(clock_) - boot_seconds();
  // Milliseconds since the stored boot moment, or 0 when the clock stands before it.
  return up <= 0 ? 0 : static_cast<std::uint64_t>(up * 1000);
}

}  // namespace quorvel::platform::sim
