#pragma once

// The check-up's one-click administrator fixes and the restore point on request: each sends one
// small batch through the elevated runner (one prompt) and answers a sentence for the page.
// Neither keeps a backup: a fix puts back Windows' own default, and revert-all leaves both alone.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "platform/machine.hpp"
#include "tweaks/elevated_batch.hpp"

namespace quorvel {

// One fix of the check-up: what it runs, in order, and what the page says after it.
struct DiagnosticsFix {
  std::vector<Op> batch;
  std::string_view done;
};

// The fix of an id ("cpu_max_state", "cpu_boost", "cpu_idle", "timer", "mpo", "wu",
// "cpu_mitigations"), compared exactly; none for any other text.
[[nodiscard]] std::optional<DiagnosticsFix> find_diagnostics_fix(std::string_view id);

// Runs the fix's batch. "Correção desconhecida." for an unknown id, without a prompt; the
// runner's or the executor's text when the batch fails. After a successful batch
// `on_success` runs (the check-up's cache is emptied there) and the fix's own sentence is the
// answer, whatever the batch itself said.
[[nodiscard]] Result<std::string> run_fix(platform::Machine& machine, std::string_view id,
                                          const std::function<void()>& on_success);

// One restore point, its outcome answered unchanged ("Ponto de restauração criado.", the
// 24-hour rule, System Restore off, the runner's own texts).
[[nodiscard]] Result<std::string> create_restore_point(platform::Machine& machine);

}  // namespace quorvel
