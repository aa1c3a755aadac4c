/*
 * Runs the simulated PC's elevated operations and its powercfg from the command line. Operations
 * go from a JSON argument through the strict reader to run_elevated, whose outcome is printed as
 * one line and an exit code; powercfg's output and exit code are passed on as they come.
 */
#include <cstdio>
#include <string>

#include "common/json.hpp"
#include "common/text.hpp"
#include "dev_sim.hpp"
#include "lib/system_tool.hpp"
#include "tweaks/elevated_batch.hpp"
#include "tweaks/elevated_runner.hpp"

namespace quorvel::dev {

int run_elevated_command(DevContext& context, Args args) {
  static const DevCommand self{"elevated", "elevated run OPS_JSON | elevated prompts", nullptr};
  if (args.size() == 2 && args[0] == "run") {
    // Both the list and its entries go through the reader before anything runs, so unreadable JSON
    // ends with exit code 2 and no operation started.
    const auto ops = read_strict(args[1], [](const Json& list) { return read_list(list, read_op); });
    if (!ops) {
      std::fprintf(stderr, "not a JSON list of operations: %s\n", args[1].c_str());
      return 2;
    }
    const auto result = run_elevated(sim_machine(context), *ops);
    if (!result) {
      std::printf("erro: %s\n", result.error().text.c_str());
      return 1;
    }
    // An empty text prints "ok" alone; with a text such as "x" the line is "ok: x".
    std::printf("ok%s%s\n", result->empty() ? "" : ": ", result->c_str());
    return 0;
  }
  if (args.size() == 1 && args[0] == "prompts") {
    for (const std::string& p : sim_machine(context).sim_shell().elevation_requests()) std::printf("%s\n", p.c_str());
    return 0;
  }
  return usage_error(self);
}

int run_powercfg_command(DevContext& context, Args args) {
  platform::Command command = system_tool_command(sim_machine(context).env(), "powercfg.exe");
  for (const std::string& a : args) command.arg(a);
  auto ran = sim_machine(context).tools().run(command);
  // This is the case where the tool could not be run at all; a tool that ran and failed is
  // answered by its own exit code below.
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().text().c_str());
    return 1;
  }
  std::fwrite(ran->out.data(), 1, ran->out.size(), stdout);
  std::fwrite(ran->err.data(), 1, ran->err.size(), stderr);
  return static_cast<int>(ran->exit_code);
}

}  // namespace quorvel::dev
