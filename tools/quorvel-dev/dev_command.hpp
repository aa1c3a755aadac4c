#pragma once

// quorvel-dev: a developer's tool, built beside the app and never shipped. On Linux it works on
// the simulated PC; on Windows on the real PC, where only the verbs that run the program's own
// commands exist (the build picks the PC: dev_pc_sim.cpp or dev_pc_windows.cpp). Each subcommand
// lives in its own file and is listed in main.cpp.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/machine.hpp"

namespace quorvel::dev {

// The PC this build of the tool works on: the simulated PC named by the environment
// (QUORVEL_SIM_HOME, QUORVEL_SIM_MACHINE) on Linux, the real PC on Windows. `args` are the
// tool's arguments after its name.
[[nodiscard]] std::unique_ptr<platform::Machine> open_dev_pc(const std::vector<std::string>& args);

// What the usage text says about that PC, after the list of commands.
[[nodiscard]] const char* dev_pc_usage();

// The PC, opened on first use.
class DevContext {
 public:
  platform::Machine& machine();

 private:
  std::unique_ptr<platform::Machine> machine_;
};

using Args = std::span<const std::string>;

struct DevCommand {
  const char* name;
  const char* usage;  // one line per form, without the program name
  int (*run)(DevContext& context, Args args);
};

// Prints the usage of one command to standard error and answers 2.
int usage_error(const DevCommand& command);

// The verbs below the line exist on the simulated PC only (on Windows they say so).
int run_invoke(DevContext& context, Args args);
int run_games(DevContext& context, Args args);
int run_serve(DevContext& context, Args args);
int run_config(DevContext& context, Args args);
// ----
int run_machine(DevContext& context, Args args);
int run_registry(DevContext& context, Args args);
int run_input(DevContext& context, Args args);
int run_process(DevContext& context, Args args);
int run_elevated_command(DevContext& context, Args args);
int run_powercfg_command(DevContext& context, Args args);
int run_fps(DevContext& context, Args args);

}  // namespace quorvel::dev
