#pragma once

// NVIDIA's command-line tool: the first NVIDIA GPU's name, power limits and BAR1 aperture (the
// window through which the processor sees the card's memory; as large as the memory when
// Resizable BAR is in effect). A PC without the tool, or a tool that fails, gives none.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.hpp"

namespace quorvel {

struct NvidiaSmiInfo {
  std::string name;
  std::optional<double> power_limit_w;
  std::optional<double> max_power_limit_w;
  std::optional<std::uint64_t> bar1_total_mib;

  bool operator==(const NvidiaSmiInfo&) const = default;
};

// Runs nvidia-smi.exe from the system folder, else from NVIDIA's NVSMI folder (the first that
// exists as a file), without a console window and without time-out. None when neither exists,
// it cannot start or it ends with a code other than 0; else its output, invalid UTF-8 replaced.
[[nodiscard]] std::optional<std::string> run_nvidia_smi(platform::Machine& machine, const std::vector<std::string>& args);

// At most two runs: the csv query of name and power limits, then (only after a non-empty first
// answer) the memory report for the BAR1 total.
[[nodiscard]] std::optional<NvidiaSmiInfo> query_nvidia_smi(platform::Machine& machine);

}  // namespace quorvel
