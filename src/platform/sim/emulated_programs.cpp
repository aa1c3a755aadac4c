#include "platform/sim/emulated_programs.hpp"

#include "platform/sim/sim_machine.hpp"

namespace quorvel::platform::sim {

void register_emulated_programs(SimMachine&) {}

}  // namespace quorvel::platform::sim
