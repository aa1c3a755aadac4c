#pragma once

// The assembly's one list of every area's command registration.

#include "lib/commands.hpp"

namespace quorvel {

// Gives every command of the program its body; a command whose area has none yet keeps
// answering that it is not available.
void register_all_commands(CommandTable& table);

}  // namespace quorvel
