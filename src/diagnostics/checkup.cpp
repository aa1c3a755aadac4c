/*
 * Gathers the shared facts once, hands them by reference to three groups of checks that append to
 * one list, then builds the report from that list. The order matters: the list is taken before it
 * is scored and sorted, and the displays are handed over last.
 */
#include "diagnostics/checkup.hpp"

#include "diagnostics/checkup_checks.hpp"
#include "diagnostics/inventory_scan.hpp"
#include "hardware/display_probe.hpp"
#include "hardware/gpu_probe.hpp"

namespace quorvel {

ScanReport build_diagnostics(platform::Machine& machine, std::vector<TweakStatus> tweaks,
                             std::span<const gameopt::GameInfo> games) {
  const RawScan scan = run_pc_scan(machine);
  std::vector<DisplayInfo> displays = list_displays(machine.displays());
  std::optional<std::pair<std::uint64_t, std::uint64_t>> memory;
  if (const auto status = machine.system_info().global_memory_status_ex()) {
    memory.emplace(status->total_phys, status->avail_phys);
  }
  const std::vector<GpuInfo> gpus = list_gpu_adapters(machine.graphics());

  // Holds references to `scan`, `displays`, `gpus` and `tweaks`, so those locals must stay
  // unchanged until the last check has run.
  const CheckInputs inputs{scan, displays, memory, gpus, games, tweaks};
  Findings findings;
  run_display_memory_storage_checks(machine, inputs, findings);
  run_driver_state_health_checks(machine, inputs, findings);
  run_graphics_windows_tweak_checks(machine, inputs, findings);

  ScanReport report;
  report.findings = findings.take();
  report.score = scan_score(report.findings);
  sort_findings(report.findings);
  // Stamped when the checks are done, not when they began.
  report.scannedAt = platform::unix_seconds(machine.clock().now());
  report.model = scan.model;
  report.displays = std::move(displays);
  return report;
}

}  // namespace quorvel
