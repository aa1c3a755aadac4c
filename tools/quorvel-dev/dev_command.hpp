#pragma once

// quorvel-dev: a developer's tool for the simulated PC, built beside the app and never shipped.
// Each subcommand lives in its own file and is listed in main.cpp.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.hpp"

namespace quorvel::dev {

// The simulated PC named by the environment (QUORVEL_SIM_HOME, QUORVEL_SIM_MACHINE), opened on
// first use.
class DevContext {
 public:
  platform::sim::SimMachine& machine();
  [[nodiscard]] platform::sim::SimOptions options() const;

 private:
  std::unique_ptr<platform::sim::SimMachine> machine_;
};

using Args = std::span<const std::string>;

struct DevCommand {
  const char* name;
  const char* usage;  // one line per form, without the program name
  int (*run)(DevContext& context, Args args);
};

// Prints the usage of one command to standard error and answers 2.
int usage_error(const DevCommand& command);

int run_machine(DevContext& context, Args args);
int run_registry(DevContext& context, Args args);
int run_input(DevContext& context, Args args);
int run_process(DevContext& context, Args args);
int run_elevated_command(DevContext& context, Args args);
int run_powercfg_command(DevContext& context, Args args);
int run_config(DevContext& context, Args args);
int run_fps(DevContext& context, Args args);
int run_invoke(DevContext& context, Args args);
int run_games(DevContext& context, Args args);
int run_serve(DevContext& context, Args args);

}  // namespace quorvel::dev
