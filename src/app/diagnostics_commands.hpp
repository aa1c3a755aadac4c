#pragma once

// The check-up's commands: the report (cached, rebuilt on request), the administrator fixes of
// its findings and the restore point. The report is built under the warm-up gate, so the
// start-up's first report and any rebuild never run at once, and a request during the warm-up
// waits for it and answers its report.

#include <string>

#include "common/error.hpp"
#include "diagnostics/scan_report.hpp"
#include "lib/command_frame.hpp"

namespace quorvel {

class AppState;
class CommandTable;

// Builds a report from the live state (the tweak statuses under the Store's lock, a copy of the
// game list under its lock, then no lock while it builds), caches a copy and answers it. The
// caller holds the warm-up gate. Never fails.
[[nodiscard]] ScanReport refresh_diagnostics(AppState& state);

// get_scan {refresh}: the cached report, or a new one when `refresh` is true or none is cached.
[[nodiscard]] ScanReport get_scan_command(const CommandContext& context, bool refresh);
// run_fix {id}: the fix's sentence; the cached report is emptied after a successful fix.
[[nodiscard]] Result<std::string> run_fix_command(const CommandContext& context, std::string id);
// create_restore_point: "Ponto de restauração criado." or why not.
[[nodiscard]] Result<std::string> create_restore_point_command(const CommandContext& context);

void register_diagnostics_commands(CommandTable& table);

}  // namespace quorvel
