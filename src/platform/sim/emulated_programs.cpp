#include "platform/sim/emulated_programs.hpp"

#include "platform/sim/presentmon_emulator.hpp"
#include "platform/sim/sim_machine.hpp"

namespace quorvel::platform::sim {

void register_emulated_programs(SimMachine& machine) {
  register_presentmon(machine);
}

}  // namespace quorvel::platform::sim
