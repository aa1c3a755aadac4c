#pragma once

// Whether Resizable BAR is in effect on each graphics adapter with at least 512 MiB of its own
// memory, as Direct3D 12 shows it: a device that offers the GPU upload heap has it. Windows
// answers that only from build 26100 on; on earlier builds every adapter is unknown.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.hpp"

namespace quorvel {

enum class RebarState { inactive, active, unknown };

struct RebarStatus {
  std::string name;
  std::string vendor;  // "NVIDIA", "AMD", "Intel" or "Outro"
  RebarState state = RebarState::unknown;

  bool operator==(const RebarStatus&) const = default;
};

// The first build whose Direct3D 12 reports the GPU upload heap.
inline constexpr std::uint32_t kUploadHeapBuild = 26100;

// In DXGI's order; software adapters and adapters under 512 MiB are left out. No DXGI gives
// the empty list; a device or query that fails gives unknown for that adapter.
[[nodiscard]] std::vector<RebarStatus> rebar_states(platform::Graphics& graphics, std::uint32_t build);

}  // namespace quorvel
