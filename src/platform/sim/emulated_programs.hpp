#pragma once

namespace quorvel::platform::sim {

class SimMachine;

// Registers every program the simulated PC emulates (PowerShell, powercfg, ...) with its tool
// runner, at the paths the machine's system folder gives them.
void register_emulated_programs(SimMachine& machine);

}  // namespace quorvel::platform::sim
