// The tool on Linux: the simulated PC.

#include "dev_sim.hpp"

namespace quorvel::dev {

// The arguments are passed on with the environment, so the options can depend on both; the caller
// owns the machine returned.
std::unique_ptr<platform::Machine> open_dev_pc(const std::vector<std::string>& args) {
  return platform::sim::SimMachine::open(platform::sim::SimOptions::from_environment(args));
}

const char* dev_pc_usage() {
  return "The simulated PC: QUORVEL_SIM_HOME (its state folder, else ~/.local/share/quorvel-sim) and\n"
         "QUORVEL_SIM_MACHINE (the machine file a new state folder starts from, else the default PC).\n"
         "The machine file's user.elevation (accept, decline, fail, no_process) answers the elevation prompt.\n";
}

// The cast is unchecked: it holds because open_dev_pc in this build makes a SimMachine, and
// another kind of machine here would be undefined behaviour.
platform::sim::SimMachine& sim_machine(DevContext& context) {
  return static_cast<platform::sim::SimMachine&>(context.machine());
}

platform::sim::SimOptions sim_options() { return platform::sim::SimOptions::from_environment({}); }

}  // namespace quorvel::dev
