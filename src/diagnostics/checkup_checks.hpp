#pragma once

// The check-up's checks, in the order the report builder runs them. Each reads a few facts of
// the PC, decides and adds zero, one or several findings; a check whose facts cannot be read
// adds nothing.
//
// Conventions of every check: "{}" in a text template is replaced, in order, by the values
// after it; integers in plain decimal, "rounded" values with no decimals, one-decimal values
// with a "." whatever the locale. GiB are bytes / 2^30, written "GB". A *dedicated* graphics
// adapter has at least 512 MiB of its own memory, a *small* one less.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/checkup_games.hpp"
#include "diagnostics/inventory_scan.hpp"
#include "diagnostics/scan_report.hpp"
#include "hardware/display_probe.hpp"
#include "hardware/gpu_probe.hpp"
#include "platform/machine.hpp"
#include "tweaks/tweak_catalogue.hpp"

namespace quorvel {

// What several checks share, gathered once before the first.
struct CheckInputs {
  const RawScan& scan;
  const std::vector<DisplayInfo>& displays;
  // Total and available physical memory (GlobalMemoryStatusEx); none when it failed.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> memory;
  const std::vector<GpuInfo>& gpus;
  std::span<const gameopt::GameInfo> games;  // the cached game list
  const std::vector<TweakStatus>& tweaks;

  // PCSystemType 2. Any other type is not a laptop, 0 included: many desktops report 0
  // (unspecified), and so does a scan that could not tell, so the checks that are not for
  // laptops run on them all.
  [[nodiscard]] bool laptop() const { return scan.pcType == 2; }
};

inline constexpr std::uint64_t kDedicatedMemory = 536870912;  // 512 MiB
[[nodiscard]] inline bool is_dedicated(const GpuInfo& gpu) { return gpu.dedicatedMemory >= kDedicatedMemory; }

// Checks 1 to 15: displays, memory, Windows settings, storage.
void run_display_memory_storage_checks(platform::Machine& machine, const CheckInputs& in, Findings& out);
// Checks 16 to 27: graphics drivers, system state, PC health.
void run_driver_state_health_checks(platform::Machine& machine, const CheckInputs& in, Findings& out);
// Checks 28 to 37: graphics hardware, Windows version, processor mitigations, tweaks.
void run_graphics_windows_tweak_checks(platform::Machine& machine, const CheckInputs& in, Findings& out);

// ---- text helpers shared by the checks ---------------------------------------------------

// The template with each "{}" replaced by the next value; extra "{}" stay as they are.
[[nodiscard]] std::string fill(std::string_view text, std::initializer_list<std::string_view> values);
[[nodiscard]] std::string whole(std::uint64_t n);
// Nearest whole number (halves away from zero).
[[nodiscard]] std::string rounded(double value);
[[nodiscard]] std::string one_decimal(double value);
[[nodiscard]] double gib(std::uint64_t bytes);

// A DWORD value under HKEY_LOCAL_MACHINE; none when absent or of another type.
[[nodiscard]] std::optional<std::uint32_t> hklm_dword(platform::Registry& registry, std::string_view key,
                                                      std::string_view name);
// The processor's name (ProcessorNameString) without surrounding white space; empty when it
// cannot be read.
[[nodiscard]] std::string processor_name(platform::Machine& machine);

}  // namespace quorvel
