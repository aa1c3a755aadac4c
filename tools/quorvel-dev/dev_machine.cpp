/*
 * Implements the machine verb, which shows the simulated PC's identity or works on its state
 * folder, paths and logon. Each branch demands an exact argument count, so a known word with the
 * wrong number of arguments falls to the usage error at the end. The reset branch takes the folder
 * from sim_options() and never asks the context for its machine, while the other branches go
 * through sim_machine().
 */
#include <cstdio>
#include <filesystem>

#include "dev_sim.hpp"
#include "platform/sim/sim_local_groups.hpp"

namespace quorvel::dev {

int run_machine(DevContext& context, Args args) {
  static const DevCommand self{"machine", "machine [reset | path WINPATH | relogon]", nullptr};
  if (args.empty()) {
    auto& m = sim_machine(context);
    const auto& file = m.machine();
    std::printf("state folder: %s\n", m.state().root().c_str());
    std::printf("machine:      %s\n", file.value("name", "(sem nome)").c_str());
    std::printf("user:         %s%s\n", m.env().var("USERNAME").value_or("").c_str(),
                m.is_admin() ? " (administrator)" : "");
    std::printf("computer:     %s\n", m.env().var("COMPUTERNAME").value_or("").c_str());
    return 0;
  }
  if (args[0] == "reset" && args.size() == 1) {
    const auto dir = sim_options().state_dir;
    std::error_code ec;
    // QUORVEL_SIM_HOME may name any folder: only one that a simulated PC made (its lock file is
    // the first thing it writes) is removed whole.
    if (std::filesystem::exists(dir, ec) && !std::filesystem::exists(dir / ".lock", ec)) {
      std::fprintf(stderr, "not the state folder of a simulated PC, left as it is: %s\n", dir.c_str());
      return 1;
    }
    // A folder that does not exist is no error for remove_all, so a second reset in a row still
    // reports success.
    std::filesystem::remove_all(dir, ec);
    if (ec) {
      std::fprintf(stderr, "cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
      return 1;
    }
    std::printf("removed %s\n", dir.c_str());
    return 0;
  }
  if (args[0] == "relogon" && args.size() == 1) {
    platform::sim::SimLocalGroups(sim_machine(context)).relogon();
    std::printf("signed in again\n");
    return 0;
  }
  if (args[0] == "path" && args.size() == 2) {
    // Only translates the path: the answer is printed without a look at whether a file exists
    // there.
    const auto host = sim_machine(context).sim_files().host_path(args[1]);
    if (!host) {
      std::fprintf(stderr, "not on a drive of the simulated PC: %s\n", args[1].c_str());
      return 1;
    }
    std::printf("%s\n", host->c_str());
    return 0;
  }
  return usage_error(self);
}

}  // namespace quorvel::dev
