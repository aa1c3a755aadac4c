#pragma once

// The live status of the tweaks: whether each can be used on this PC, whether the machine has
// its setting now, whether this program changed it, and a note for the user. Read-only: it
// reads the registry, the input settings, the power plans and status, the GPU and network
// adapters and the processor, and changes nothing. Nothing is cached: every call asks the PC
// again (powercfg runs included).

#include <string_view>
#include <vector>

#include "lib/state_store.hpp"
#include "platform/machine.hpp"
#include "tweaks/tweak_catalogue.hpp"

namespace quorvel {

// The status of one row. Never fails: a reader that fails gives a false flag or a note.
// `appliedByQuorvel` is whether `store.backups` holds the row's id; `applied` reflects only
// the machine.
[[nodiscard]] TweakStatus probe_tweak(platform::Machine& machine, const TweakDef& row, const Store& store);

// The eleven statuses in catalogue order: a plain function of the PC and of the Store's
// backups. Callers pass the Store they hold under its lock (the tweak commands, the check-up,
// the game session), or a copy of it; it blocks for the powercfg runs and never fails.
[[nodiscard]] std::vector<TweakStatus> tweak_statuses(platform::Machine& machine, const Store& store);

// Whether the processor is a Ryzen X3D with two chiplets (the brand, upper-cased, holds "X3D"
// and one of "7900", "7950", "9900", "9950"): on those the vendor's driver picks the cores
// under the Balanced plan. Also read by the game session.
[[nodiscard]] bool is_dual_ccd_x3d(platform::Machine& machine);
[[nodiscard]] bool is_dual_ccd_x3d_brand(std::string_view brand);

}  // namespace quorvel
