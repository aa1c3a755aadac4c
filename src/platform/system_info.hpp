#pragma once

// Memory, processors, power status, computer name and the time since start. All calls are
// safe from several threads.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform {

// MEMORYSTATUSEX, as GlobalMemoryStatusEx fills it (sizes in bytes).
struct MemoryStatus {
  std::uint32_t memory_load = 0;  // percent of physical memory in use
  std::uint64_t total_phys = 0;
  std::uint64_t avail_phys = 0;
  std::uint64_t total_page_file = 0;  // the commit limit
  std::uint64_t avail_page_file = 0;
  std::uint64_t total_virtual = 0;
  std::uint64_t avail_virtual = 0;
};

// SYSTEM_POWER_STATUS.
struct PowerStatus {
  std::uint8_t ac_line_status = 255;         // 0 offline, 1 online, 255 unknown
  std::uint8_t battery_flag = 255;           // bit flags; 128 no system battery, 255 unknown
  std::uint8_t battery_life_percent = 255;   // 0-100, 255 unknown
  std::uint8_t system_status_flag = 0;       // 1 when battery saver is on
  std::uint32_t battery_life_time = 0xFFFFFFFF;       // seconds left, 0xFFFFFFFF unknown
  std::uint32_t battery_full_life_time = 0xFFFFFFFF;  // seconds on a full charge, 0xFFFFFFFF unknown
};

namespace power {
inline constexpr std::uint8_t AC_LINE_ONLINE = 1;
inline constexpr std::uint8_t BATTERY_FLAG_HIGH = 1;
inline constexpr std::uint8_t BATTERY_FLAG_LOW = 2;
inline constexpr std::uint8_t BATTERY_FLAG_CRITICAL = 4;
inline constexpr std::uint8_t BATTERY_FLAG_CHARGING = 8;
inline constexpr std::uint8_t BATTERY_FLAG_NO_BATTERY = 128;
inline constexpr std::uint8_t BATTERY_FLAG_UNKNOWN = 255;
inline constexpr std::uint8_t BATTERY_PERCENTAGE_UNKNOWN = 255;
}  // namespace power

// SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION: one logical processor's time since start, in
// 100-nanosecond units. kernel_time includes idle_time.
struct ProcessorTimes {
  std::uint64_t idle_time = 0;
  std::uint64_t kernel_time = 0;
  std::uint64_t user_time = 0;
};

// PROCESSOR_POWER_INFORMATION: one logical processor's clocks in MHz.
struct ProcessorPower {
  std::uint32_t number = 0;
  std::uint32_t max_mhz = 0;
  std::uint32_t current_mhz = 0;
  std::uint32_t mhz_limit = 0;
  std::uint32_t max_idle_state = 0;
  std::uint32_t current_idle_state = 0;
};

// LOGICAL_PROCESSOR_RELATIONSHIP.
enum class ProcessorRelationship : std::uint32_t {
  processor_core = 0,
  numa_node = 1,
  cache = 2,
  processor_package = 3,
  group = 4,
  processor_die = 5,
  numa_node_ex = 6,
  processor_module = 7,
};

// One SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX entry, as far as the program reads it.
struct ProcessorRelation {
  ProcessorRelationship relationship = ProcessorRelationship::processor_core;
  std::uint32_t size = 0;            // the entry's Size field, in bytes
  std::uint8_t flags = 0;            // PROCESSOR_RELATIONSHIP.Flags: LTP_PC_SMT (1) for a core with two threads
  std::uint8_t efficiency_class = 0; // PROCESSOR_RELATIONSHIP.EfficiencyClass
  std::uint64_t group_mask = 0;      // the first GROUP_AFFINITY's Mask, where the entry has one
};

// COMPUTER_NAME_FORMAT.
enum class ComputerNameFormat : std::uint32_t {
  net_bios = 0,
  dns_hostname = 1,
  dns_domain = 2,
  dns_fully_qualified = 3,
  physical_net_bios = 4,
  physical_dns_hostname = 5,
  physical_dns_domain = 6,
  physical_dns_fully_qualified = 7,
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;

  // GlobalMemoryStatusEx.
  virtual OsResult<MemoryStatus> global_memory_status_ex() = 0;

  // GetSystemPowerStatus.
  virtual OsResult<PowerStatus> get_system_power_status() = 0;

  // NtQuerySystemInformation(SystemProcessorPerformanceInformation): one entry per logical
  // processor, in processor-number order.
  virtual OsResult<std::vector<ProcessorTimes>> processor_times() = 0;

  // CallNtPowerInformation(ProcessorInformation): one entry per logical processor.
  virtual OsResult<std::vector<ProcessorPower>> processor_power_information() = 0;

  // GetLogicalProcessorInformationEx(RelationAll), the buffer grown for as long as the call
  // answers ERROR_INSUFFICIENT_BUFFER: every entry, walked by its Size field. Any other
  // failure is the error.
  virtual OsResult<std::vector<ProcessorRelation>> logical_processor_information_ex() = 0;

  // GetComputerNameExW(format), asked for its length first and then read whole; the name ends
  // at its first NUL. ERROR_NO_UNICODE_TRANSLATION (1113) when it is not valid UTF-16.
  virtual OsResult<std::string> get_computer_name_ex(ComputerNameFormat format) = 0;

  // GetSystemInfo's dwNumberOfProcessors: the logical processors of this process's processor
  // group. Never fails.
  virtual std::uint32_t number_of_processors() = 0;

  // GetTickCount64: milliseconds since Windows started.
  virtual std::uint64_t get_tick_count64() = 0;
};

}  // namespace quorvel::platform
