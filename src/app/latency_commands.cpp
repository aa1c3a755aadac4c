/*
 * Exposes the latency context to the page, read from the machine on each call, with no cache and
 * no AppState lock.
 */
#include "app/latency_commands.hpp"

#include "app/app_state.hpp"
#include "lib/commands.hpp"

namespace quorvel {

latency::LatencyContext get_latency_context_command(const CommandContext& context) {
  return latency::read_latency_context(app_state(context).machine());
}

void register_latency_commands(CommandTable& table) {
  table.set_frame<&get_latency_context_command>("get_latency_context");
}

}  // namespace quorvel
