#pragma once

// The commands of the processes and startup pages, of the freeze-list picker, of the game
// sessions and of frame-capture access. Each body runs on the blocking pool and takes at most
// one AppState lock at a time (the process commands copy the known game executables first).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "lib/command_frame.hpp"
#include "lib/session_summary.hpp"
#include "session/active_session.hpp"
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

// list_sessions: the stored summaries, newest first, under the Store's lock.
[[nodiscard]] std::vector<SessionSummary> list_sessions_command(const CommandContext& context);

// get_session: the running session (its five public fields) or null, under the session's lock,
// so a call during a start waits for it.
[[nodiscard]] std::optional<ActiveSession> get_session_command(const CommandContext& context);

// get_fps_access: "unavailable", "ready", "relogon" or "setup"; no lock.
[[nodiscard]] std::string get_fps_access_command(const CommandContext& context);

// enable_fps_capture: the elevated batch's success text; no lock is held while the elevation
// prompt waits for the user.
[[nodiscard]] Result<std::string> enable_fps_capture_command(const CommandContext& context);

void register_session_commands(CommandTable& table);

}  // namespace quorvel
