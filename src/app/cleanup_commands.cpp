/*
 * Binds the page's two cleanup commands to the cleanup area: each body takes nothing but the
 * machine from AppState, so neither waits for a command that holds the Store.
 */
#include "app/cleanup_commands.hpp"

#include "app/app_state.hpp"
#include "lib/commands.hpp"

namespace quorvel {

std::vector<CleanupCategory> scan_cleanup_command(const CommandContext& context) {
  return scan_cleanup(app_state(context).machine());
}

CleanupResult run_cleanup_command(const CommandContext& context, std::vector<std::string> ids) {
  return run_cleanup(app_state(context).machine(), ids);
}

void register_cleanup_commands(CommandTable& table) {
  table.set_frame<&scan_cleanup_command>("scan_cleanup");
  table.set_frame<&run_cleanup_command>("run_cleanup");
}

}  // namespace quorvel
