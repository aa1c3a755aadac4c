// The executable on Linux: the process entry on the simulated PC. (main_windows.cpp is the
// same entry on the real Windows PC.)

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/app_context.hpp"
#include "app/app_run.hpp"
#include "app/register_commands.hpp"
#include "lib/commands.hpp"
#include "app/process_entry.hpp"
#include "app/ui_assets.hpp"
#include "platform/sim/sim_machine.hpp"
#include "shell/gtk/gtk_backend.hpp"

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

// The desktop application on the Linux desktop shell. The process ends as soon as the loop
// has: commands still running (one may be waiting for the elevation prompt) are not waited
// for, and nothing else needs tearing down.
int desktop_application(Machine& machine, const std::vector<std::string>& args) {
  quorvel::CommandTable table;
  quorvel::register_all_commands(table);
  auto* dispatcher = new quorvel::CommandDispatcher(std::move(table));  // outlives the application
  const int code = quorvel::run(machine, args, std::make_shared<quorvel::shell::gtk::GtkBackend>(machine.env(), args),
                                *dispatcher, [] { return quorvel::build_app_context(quorvel::embedded_ui_assets()); });
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  return quorvel::program_main(argc, argv,
                               {.open_machine = open_simulated_pc,
                                .desktop = desktop_application,
                                .elevated = quorvel::elevated_mode});
}
