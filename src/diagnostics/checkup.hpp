#pragma once

// The check-up report builder: gathers the facts several checks share, runs the checks in their
// order, then scores, sorts and stamps the report. It never fails: a probe that cannot read its
// value makes its check add nothing, so the report is always produced, possibly with fewer
// findings and a higher score. It takes no lock; its caller hands in what it read under locks.

#include <span>
#include <vector>

#include "diagnostics/checkup_games.hpp"
#include "diagnostics/scan_report.hpp"
#include "platform/machine.hpp"
#include "tweaks/tweak_catalogue.hpp"

namespace quorvel {

// Blocks for seconds: the inventory script, powercfg, nvidia-smi and Direct3D device probes.
[[nodiscard]] ScanReport build_diagnostics(platform::Machine& machine, std::vector<TweakStatus> tweaks,
                                           std::span<const gameopt::GameInfo> games);

}  // namespace quorvel
