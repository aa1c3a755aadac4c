#pragma once

// The cleanup page's commands. Neither takes an AppState lock: each walks the simulated PC's
// folders on its own worker, and two may overlap.

#include <string>
#include <vector>

#include "cleanup/cleanup.hpp"
#include "lib/command_frame.hpp"

namespace quorvel {

class CommandTable;

// scan_cleanup: the old data of each folder this PC has.
[[nodiscard]] std::vector<CleanupCategory> scan_cleanup_command(const CommandContext& context);

// run_cleanup {ids}: deletes the old files of the chosen folders.
[[nodiscard]] CleanupResult run_cleanup_command(const CommandContext& context, std::vector<std::string> ids);

void register_cleanup_commands(CommandTable& table);

}  // namespace quorvel
