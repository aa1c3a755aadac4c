#pragma once

// The commands of the processes and startup pages and of the freeze-list picker. Each body runs
// on the blocking pool, copies the known game executables under their lock first, then takes
// at most one other AppState lock at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "lib/command_frame.hpp"
#include "session/freeze_candidates.hpp"
#include "session/process_control.hpp"
#include "session/startup_programs.hpp"

namespace quorvel {

class CommandTable;

// list_processes: the groups, built under the sampler's lock.
[[nodiscard]] std::vector<ProcessGroup> list_processes_command(const CommandContext& context);

// kill_processes {pids}: the sampler's lock is held from the guard to the last taskkill.exe.
[[nodiscard]] Result<KillResult> kill_processes_command(const CommandContext& context, std::vector<std::uint32_t> pids);

// set_process_priority {pids, level}: no other lock.
[[nodiscard]] Result<std::uint64_t> set_process_priority_command(const CommandContext& context,
                                                                 std::vector<std::uint32_t> pids, std::string level);

// list_freeze_candidates: the table under the sampler's lock, then the freeze list under the
// Store's.
[[nodiscard]] std::vector<FreezeCandidate> list_freeze_candidates_command(const CommandContext& context);

// list_startup and set_startup_enabled {id, enabled}: no lock; switching a machine-wide entry
// waits for the elevation prompt on this worker.
[[nodiscard]] std::vector<StartupItem> list_startup_command(const CommandContext& context);
[[nodiscard]] Status set_startup_enabled_command(const CommandContext& context, std::string id, bool enabled);

void register_session_commands(CommandTable& table);

}  // namespace quorvel
