// The executable: the process entry on the simulated PC.

#include <cstdio>
#include <exception>

#include "lib/process_entry.hpp"
#include "platform/sim/sim_machine.hpp"
#include "tweaks/elevated_instance.hpp"

namespace {

using quorvel::platform::Machine;

std::unique_ptr<Machine> open_simulated_pc(const std::vector<std::string>& args) {
  try {
    const std::vector<std::string> after_program(args.empty() ? args.begin() : args.begin() + 1, args.end());
    return quorvel::platform::sim::SimMachine::open(quorvel::platform::sim::SimOptions::from_environment(after_program));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel: o PC simulado não pôde ser aberto: %s\n", e.what());
    return nullptr;
  }
}

// The desktop application needs the desktop shell (window, web view, tray), which this build
// does not have yet; saying so beats pretending to run.
int desktop_shell_not_built(Machine&, const std::vector<std::string>&) {
  std::fputs("quorvel: a janela do Quorvel ainda não existe nesta versão (o shell de desktop não foi construído).\n"
             "Use \"quorvel-dev invoke COMANDO [ARGUMENTOS_JSON]\" para chamar os comandos no PC simulado.\n",
             stderr);
  return 1;
}

// The elevated instance gets the arguments after the program's name.
int elevated_instance(Machine& machine, const std::vector<std::string>& args) {
  return quorvel::elevated_instance_main(machine, std::vector<std::string>(args.begin() + 1, args.end()));
}

}  // namespace

int main(int argc, char** argv) {
  return quorvel::program_main(argc, argv,
                               {.open_machine = open_simulated_pc,
                                .desktop = desktop_shell_not_built,
                                .elevated = elevated_instance});
}
