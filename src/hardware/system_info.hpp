#pragma once

// The static description of the PC that the interface asks for once after sign-in. Built fresh
// for every call; nothing here fails, every source that cannot be read leaves its fallback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "hardware/gpu_probe.hpp"
#include "hardware/metrics.hpp"
#include "platform/machine.hpp"

namespace quorvel {

struct SystemInfo {
  std::string osName;    // product name with edition; "Windows" when unreadable
  std::string osVersion; // the build number text as stored; empty when unreadable
  std::string hostName;  // DNS host name; empty when unreadable
  std::string cpuName;   // "Processador desconhecido" when no processor is listed
  std::optional<std::uint64_t> cpuPhysicalCores;
  std::uint64_t cpuLogicalCores = 0;
  std::uint64_t ramTotal = 0;
  std::vector<GpuInfo> gpus;
  bool isAdmin = false;
  std::optional<BatteryStatus> battery;
  std::uint64_t uptimeSecs = 0;
};

// {"osName", "osVersion", "hostName", "cpuName", "cpuPhysicalCores", "cpuLogicalCores",
//  "ramTotal", "gpus", "isAdmin", "battery", "uptimeSecs"}.
[[nodiscard]] Json to_json(const SystemInfo& info);

// Replaces the sampler's adapter list with a fresh probe and reports it; processor count and
// memory come from the sampler's snapshot as of its last refresh. The caller holds the
// sampler's lock.
[[nodiscard]] SystemInfo collect_system_info(platform::Machine& machine, MetricsSampler& sampler);

// The product name as users know it: Windows 11 still calls itself "Windows 10" in the
// registry, so from build 22000 on "Windows 10 " reads "Windows 11 ".
[[nodiscard]] std::string windows_product_name(std::string product_name, std::optional<std::uint32_t> build);

// A decimal unsigned 32-bit number: digits only, one optional leading "+"; anything else,
// empty text and overflow give none.
[[nodiscard]] std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

}  // namespace quorvel
