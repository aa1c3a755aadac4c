#pragma once

// The hardware commands of the page: live metrics, system information, the hardware report and
// the refresh-rate change. Each body runs on the blocking pool and takes one AppState lock at a
// time.

#include <cstdint>
#include <string>

#include "common/error.hpp"
#include "hardware/hardware_report.hpp"
#include "hardware/metrics.hpp"
#include "hardware/system_info.hpp"
#include "lib/command_frame.hpp"

namespace quorvel {

class CommandTable;

// get_metrics: one sample under the sampler's lock.
[[nodiscard]] MetricsSample get_metrics_command(const CommandContext& context);

// get_system_info: collected under the sampler's lock (its adapter list is refreshed).
[[nodiscard]] SystemInfo get_system_info_command(const CommandContext& context);

// get_hardware: the report, computed afresh; no lock, no cache.
[[nodiscard]] HardwareReport get_hardware_command(const CommandContext& context);

// set_display_refresh {device, hz}: the display's previous rate. No lock is held while Windows
// changes the mode; on success the cached check-up report is emptied under its own lock.
[[nodiscard]] Result<std::uint32_t> set_display_refresh_command(const CommandContext& context, std::string device,
                                                                std::uint32_t hz);

void register_hardware_commands(CommandTable& table);

}  // namespace quorvel
