// quorvel-elevated-sim --quorvel-elevated HEX
//
// The elevated branch of the process entry, alone, on the simulated PC named by the
// environment (QUORVEL_SIM_HOME; the run-as call adds QUORVEL_SIM_ELEVATED=1). Its exit code
// is the elevated instance's.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.hpp"
#include "tweaks/elevated_batch.hpp"
#include "tweaks/elevated_instance.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != quorvel::kElevatedSwitch) {
    std::fputs("usage: quorvel-elevated-sim --quorvel-elevated HEX (started by the run-as call)\n", stderr);
    return 64;
  }
  auto machine = quorvel::platform::sim::SimMachine::open(quorvel::platform::sim::SimOptions::from_environment(args));
  return quorvel::elevated_instance_main(*machine, args);
}
