#pragma once

// taskkill.exe of the simulated PC: ends simulated processes as the calling user may.
//
// Switches (either case, "/" or "-"): /PID n (repeatable), /IM name (the executable's file
// name, ignoring case; "*" ends every process of the user), /T (each process's descendants
// first) and /F (forcefully; without it a process is asked to close, which every simulated
// process does). One line per process, in the machine's language, ending in CR LF: successes on
// standard output, failures on standard error. Exit code 0 when everything asked for ended,
// 128 when something was not found (and nothing else failed), 1 otherwise.

#include "platform/tools.hpp"
#include "platform/sim/sim_tools.hpp"

namespace quorvel::platform::sim {

[[nodiscard]] ToolOutput run_taskkill_emulator(const ProgramCall& call);

}  // namespace quorvel::platform::sim
