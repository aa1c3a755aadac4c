#pragma once

// The monitor the user plays on, its refresh rate and variable-refresh support, and the maker
// of the GPU whose control panel the latency advice points to. Asks Windows afresh at every
// call and never fails: whatever is missing falls back to "no display" values.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "hardware/display_probe.hpp"
#include "hardware/gpu_probe.hpp"
#include "latency/edid.hpp"
#include "platform/machine.hpp"

namespace quorvel::latency {

struct LatencyContext {
  std::string monitor;           // the chosen display's name; empty without a display
  std::uint32_t refreshHz = 60;  // its current rate; 60 without a display
  std::string vrr = "unknown";   // "yes", "maybe" or "unknown"
  std::string gpuVendor;         // "NVIDIA", "AMD", "Intel"; empty for any other and without a GPU

  bool operator==(const LatencyContext&) const = default;
};

// {"monitor", "refreshHz", "vrr", "gpuVendor"}.
[[nodiscard]] Json to_json(const LatencyContext& context);

// The display with the highest current rate; between equal rates a primary one, and on a full
// tie the later one. None for an empty list.
[[nodiscard]] const DisplayInfo* choose_display(std::span<const DisplayInfo> displays);

// The first GPU with at least 512 MiB of its own memory, else the first one; none for an empty
// list.
[[nodiscard]] const GpuInfo* choose_gpu(std::span<const GpuInfo> gpus);

// The registry key (under HKLM) of the monitor's EDID, from its device interface name: the
// second and third "#" pieces after "\\?\". None for a name without them.
[[nodiscard]] std::optional<std::string> monitor_edid_key(std::string_view interface_name);

// What the EDID of the monitor on a display output says; "unknown" when the monitor, its key
// or an EDID of at least 128 bytes cannot be found.
[[nodiscard]] VrrSupport display_vrr(platform::Machine& machine, std::string_view device);

[[nodiscard]] LatencyContext read_latency_context(platform::Machine& machine);

}  // namespace quorvel::latency
