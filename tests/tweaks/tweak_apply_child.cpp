// A program that applies one tweak as the apply_tweak command does, on the simulated PC named by
// the environment (QUORVEL_SIM_HOME; QUORVEL_SIM_ELEVATED_EXE for the elevation prompt), with
// the program's Store in DATA_DIR, and kills itself with SIGKILL the moment the apply reaches
// STEP (backup_taken, backup_saved or changed): a crash at exactly that point, without timing.
//
// usage: quorvel_tweak_apply_child DATA_DIR ID STEP
// Exit code 0 when the apply ended (the answer on standard output), 1 when it failed, 2 for a
// usage error; killed by SIGKILL when it reached STEP.

#include <csignal>
#include <cstdio>
#include <string>

#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/sim/sim_machine.hpp"
#include "tweaks/tweak_apply.hpp"

namespace {

const char* step_name(quorvel::ApplyStep step) {
  switch (step) {
    case quorvel::ApplyStep::backup_taken: return "backup_taken";
    case quorvel::ApplyStep::backup_saved: return "backup_saved";
    case quorvel::ApplyStep::changed: return "changed";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DATA_DIR ID STEP\n", argv[0]);
    return 2;
  }
  const std::string data_dir = argv[1];
  const std::string id = argv[2];
  const std::string stop_at = argv[3];
  auto machine = quorvel::platform::sim::SimMachine::open(quorvel::platform::sim::SimOptions::from_environment({}));
  quorvel::Guarded<quorvel::Store> store(quorvel::load_store(*machine, data_dir));
  auto held = store.lock();
  const auto answer = quorvel::apply_one_tweak(*machine, held, id, [&](quorvel::ApplyStep step) {
    if (stop_at == step_name(step)) std::raise(SIGKILL);
  });
  if (!answer) {
    std::printf("%s\n", answer.error().text.c_str());
    return 1;
  }
  std::printf("%s\n", quorvel::dump_compact(to_json(*answer)).c_str());
  return 0;
}
