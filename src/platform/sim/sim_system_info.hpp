#pragma once

// The simulated PC's memory, processors, battery, host name and time since start, from the
// machine file ("memory", "processors", "battery", "host_name", "uptime_s", see
// machines/README.md). Loads and clocks move with the machine's clock; the moment Windows
// "started" is fixed in the state folder ("boot.json") the first time it is asked for.

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/system_info.hpp"
#include "platform/sim/sim_values.hpp"
#include "platform/sim/state_folder.hpp"

namespace quorvel::platform::sim {

class SimSystemInfo final : public SystemInfo {
 public:
  // Throws std::runtime_error for sections that do not describe the PC.
  SimSystemInfo(StateFolder& folder, Clock& clock, const nlohmann::json& machine);

  OsResult<MemoryStatus> global_memory_status_ex() override;
  OsResult<PowerStatus> get_system_power_status() override;
  OsResult<std::vector<ProcessorTimes>> processor_times() override;
  OsResult<std::vector<ProcessorPower>> processor_power_information() override;
  OsResult<std::vector<ProcessorRelation>> logical_processor_information_ex() override;
  OsResult<std::string> get_computer_name_ex(ComputerNameFormat format) override;
  std::uint32_t number_of_processors() override { return logical_; }
  std::uint64_t get_tick_count64() override;

 private:
  StateFolder& folder_;
  Clock& clock_;

  std::uint64_t memory_total_ = 0;
  std::uint64_t page_file_ = 0;
  Wave memory_load_;
  std::optional<std::uint32_t> memory_failure_;

  bool has_battery_ = false;
  bool battery_unknown_ = false;
  std::optional<Wave> battery_percent_;
  bool on_ac_ = true;
  bool saver_ = false;
  std::optional<std::uint8_t> battery_flag_;
  std::optional<std::uint32_t> power_failure_;

  std::uint32_t logical_ = 0;
  std::uint32_t cores_ = 0;
  std::uint32_t max_mhz_ = 0;
  std::vector<Wave> usage_;  // per logical processor, percent busy
  std::vector<Wave> mhz_;    // per logical processor
  std::optional<std::uint32_t> times_failure_;
  std::optional<std::uint32_t> power_info_failure_;
  std::optional<std::uint32_t> topology_failure_;

  std::string host_name_;
  std::string net_bios_name_;
  std::optional<std::uint32_t> host_name_failure_;

  double uptime_at_start_s_ = 0;
  std::mutex boot_mutex_;
  std::optional<double> boot_seconds_;  // on the machine's clock

  double boot_seconds();
};

}  // namespace quorvel::platform::sim
