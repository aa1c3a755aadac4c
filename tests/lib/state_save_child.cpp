// A program that adds one backup to the Store of DATA_DIR and saves it, on the simulated PC
// named by QUORVEL_SIM_HOME, and kills itself with SIGKILL right after the STEP-th change the
// simulated PC makes to its host files (counting from 1): a crash at exactly that point of the
// save, without timing.
//
// usage: quorvel_state_save_child DATA_DIR STEP
// Exit code 0 when the save ended, 1 when it failed (its text on standard output), 2 for a usage
// error; killed by SIGKILL when it reached STEP.

#include <csignal>
#include <cstdio>
#include <string>

#include "lib/state_store.hpp"
#include "platform/sim/sim_machine.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR STEP\n", argv[0]);
    return 2;
  }
  const std::string data_dir = argv[1];
  const long stop_at = std::stol(argv[2]);
  auto machine = quorvel::platform::sim::SimMachine::open(quorvel::platform::sim::SimOptions::from_environment({}));
  quorvel::Store store = quorvel::load_store(*machine, data_dir);
  store.backups["background_apps_off"] = quorvel::Backup{2, quorvel::SortedJson::array({nullptr, nullptr})};
  long steps = 0;
  machine->sim_files().set_step_hook([&] {
    if (++steps == stop_at) std::raise(SIGKILL);
  });
  if (auto saved = quorvel::save_store(machine->files(), store); !saved) {
    std::printf("%s\n", saved.error().text.c_str());
    return 1;
  }
  return 0;
}
