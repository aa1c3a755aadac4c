#pragma once

// The program's running picture of the processors and memory: overall and per-processor
// load since the previous refresh, each processor's clock, and physical memory. Kept in the
// metrics sampler (and used there, under its lock, by the process list); not safe from
// several threads by itself.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.hpp"

namespace quorvel {

class SystemSnapshot {
 public:
  struct Cpu {
    std::string brand;             // the processor's name as the system holds it, untrimmed
    float usage = 0;               // percent busy between the last two refreshes
    std::uint64_t frequency = 0;   // current clock in MHz as of the last refresh
  };

  SystemSnapshot() = default;

  // Lists the logical processors and reads memory; no load is known yet (the first
  // refresh_cpu_usage measures from here).
  static SystemSnapshot create(platform::Machine& machine);

  // Load of every processor and overall since the previous refresh, and the current clocks.
  // A source that cannot be read leaves its figures as they were.
  void refresh_cpu_usage(platform::SystemInfo& system);

  // Takes the physical memory size from a GlobalMemoryStatusEx answer.
  void refresh_memory(const platform::MemoryStatus& memory);

  [[nodiscard]] const std::vector<Cpu>& cpus() const { return cpus_; }
  [[nodiscard]] float global_cpu_usage() const { return global_usage_; }
  [[nodiscard]] std::uint64_t total_memory() const { return total_memory_; }

 private:
  std::vector<Cpu> cpus_;
  std::vector<platform::ProcessorTimes> previous_;
  float global_usage_ = 0;
  std::uint64_t total_memory_ = 0;
};

}  // namespace quorvel
