#pragma once

// The simulated PC behind the verbs that inspect or change it (Linux builds only).

#include "dev_command.hpp"
#include "platform/sim/sim_machine.hpp"

namespace quorvel::dev {

// The context's PC, which on Linux is always the simulated one.
[[nodiscard]] platform::sim::SimMachine& sim_machine(DevContext& context);

// Where the simulated PC lives and what it starts from, as the environment names them.
[[nodiscard]] platform::sim::SimOptions sim_options();

}  // namespace quorvel::dev
