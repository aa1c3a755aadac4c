/*
 * Turns running totals of processor time into load figures by subtracting the reading kept from
 * the previous refresh. The factory takes the first reading and fixes how many processors are
 * listed; refreshes then update those entries in place, matching both lists by index. Clocks and
 * memory are plain current values and need no earlier reading.
 */
#include "hardware/system_snapshot.hpp"

#include <algorithm>

#include "lib/registry_reader.hpp"

namespace quorvel {
namespace {

constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// Busy time is everything but idle; the kernel's share already counts idle.
float busy_percent(std::uint64_t busy, std::uint64_t total) {
  // Two readings with no time between them give 0 instead of a division by zero.
  if (total == 0) return 0;
  return static_cast<float>(std::clamp(100.0 * static_cast<double>(busy) / static_cast<double>(total), 0.0, 100.0));
}

// A counter that went backwards counts as no progress; plain unsigned subtraction would wrap to a
// huge number.
std::uint64_t since(std::uint64_t now, std::uint64_t before) { return now > before ? now - before : 0; }

}  // namespace

SystemSnapshot SystemSnapshot::create(platform::Machine& machine) {
  SystemSnapshot s;
  std::string brand;
  if (const auto name = read_registry_value(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE, kProcessorKey,
                                            "ProcessorNameString");
      name && name->is_sz()) {
    brand = std::get<std::string>(name->value);
  }
  if (auto times = machine.system_info().processor_times()) {
    s.previous_ = std::move(*times);
    s.cpus_.assign(s.previous_.size(), Cpu{brand, 0, 0});
  }
  if (const auto memory = machine.system_info().global_memory_status_ex()) s.refresh_memory(*memory);
  return s;
}

void SystemSnapshot::refresh_cpu_usage(platform::SystemInfo& system) {
  // A different processor count skips the whole step and keeps the old baseline, since the lists
  // could no longer be paired by index.
  if (const auto times = system.processor_times(); times && times->size() == cpus_.size()) {
    std::uint64_t busy_all = 0;
    std::uint64_t total_all = 0;
    for (std::size_t i = 0; i < cpus_.size(); ++i) {
      const platform::ProcessorTimes& now = (*times)[i];
      const platform::ProcessorTimes& before = previous_[i];
      const std::uint64_t total = since(now.kernel_time, before.kernel_time) + since(now.user_time, before.user_time);
      // Example: kernel +80, user +20 and idle +60 give total 100 and 40 percent busy. Capping
      // idle at the total keeps the subtraction below from wrapping.
      const std::uint64_t idle = std::min(since(now.idle_time, before.idle_time), total);
      cpus_[i].usage = busy_percent(total - idle, total);
      busy_all += total - idle;
      total_all += total;
    }
    global_usage_ = busy_percent(busy_all, total_all);
    previous_ = *times;
  }
  if (const auto power = system.processor_power_information()) {
    for (std::size_t i = 0; i < cpus_.size() && i < power->size(); ++i) cpus_[i].frequency = (*power)[i].current_mhz;
  }
}

void SystemSnapshot::refresh_memory(const platform::MemoryStatus& memory) {
  total_memory_ = memory.total_phys;
}

}  // namespace quorvel
