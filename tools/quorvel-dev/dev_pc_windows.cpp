// The tool on Windows: the real PC. The verbs made for the simulated PC (its state folder, its
// registry and processes changed by hand, its emulated tools and elevation prompt) have nothing
// to work on here and say so.

#include <cstdio>

#include "dev_command.hpp"
#include "platform/win32/win32_machine.hpp"

namespace quorvel::dev {
namespace {

int simulated_pc_only(const char* verb) {
  std::fprintf(stderr,
               "quorvel-dev %s: só existe no Linux, para o PC simulado; no Windows há invoke, serve, games e "
               "config.\n",
               verb);
  return 2;
}

}  // namespace

std::unique_ptr<platform::Machine> open_dev_pc(const std::vector<std::string>&) {
  return std::make_unique<platform::win32::Win32Machine>();
}

const char* dev_pc_usage() {
  return "On Windows the tool works on this PC itself. machine, reg, input, process, fps, powercfg and\n"
         "elevated exist only on Linux, for the simulated PC.\n";
}

int run_machine(DevContext&, Args) { return simulated_pc_only("machine"); }
int run_registry(DevContext&, Args) { return simulated_pc_only("reg"); }
int run_input(DevContext&, Args) { return simulated_pc_only("input"); }
int run_process(DevContext&, Args) { return simulated_pc_only("process"); }
int run_fps(DevContext&, Args) { return simulated_pc_only("fps"); }
int run_powercfg_command(DevContext&, Args) { return simulated_pc_only("powercfg"); }
int run_elevated_command(DevContext&, Args) { return simulated_pc_only("elevated"); }

}  // namespace quorvel::dev
