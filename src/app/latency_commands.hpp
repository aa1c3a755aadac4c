#pragma once

// The latency context's command.

#include "latency/latency_context.hpp"
#include "lib/command_frame.hpp"

namespace quorvel {

class CommandTable;

[[nodiscard]] latency::LatencyContext get_latency_context_command(const CommandContext& context);

void register_latency_commands(CommandTable& table);

}  // namespace quorvel
