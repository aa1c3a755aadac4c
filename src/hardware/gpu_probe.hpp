#pragma once

// The hardware graphics adapters, as the check-up, the hardware report, the metrics sampler,
// system information, the tweak probe and the latency context see them. Asks Windows afresh
// at every call, keeps nothing and never fails: no DXGI gives the empty list, an adapter whose
// description cannot be read is skipped, and a scheduling state that cannot be read is
// unknown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "platform/graphics.hpp"

namespace quorvel {

// One hardware graphics adapter.
struct GpuInfo {
  std::string name;
  std::string vendor;  // "NVIDIA", "AMD", "Intel" or "Outro"
  std::uint64_t dedicatedMemory = 0;
  std::uint64_t sharedMemory = 0;
  // Hardware-accelerated GPU scheduling; both unknown (the adapter could not be opened by its
  // LUID) or both known.
  std::optional<bool> hagsSupported;
  std::optional<bool> hagsEnabled;
  std::uint32_t outputs = 0;  // monitors the adapter drives

  bool operator==(const GpuInfo&) const = default;
};

// {"name", "vendor", "dedicatedMemory", "sharedMemory", "hagsSupported", "hagsEnabled", "outputs"}.
[[nodiscard]] Json to_json(const GpuInfo& gpu);

// The vendor class of a PCI vendor id.
[[nodiscard]] std::string gpu_vendor_name(std::uint32_t vendor_id);

// Software adapters (the Basic Render Driver and anything else Microsoft's vendor id bears)
// are not graphics hardware.
[[nodiscard]] bool is_software_adapter(const platform::AdapterDesc& desc);

// The hardware adapters in DXGI's order.
[[nodiscard]] std::vector<GpuInfo> list_gpu_adapters(platform::Graphics& graphics);

}  // namespace quorvel
