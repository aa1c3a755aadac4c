#include "app/process_entry.hpp"

#include "lib/crash_log.hpp"

namespace quorvel {

bool is_elevated_instance(const std::vector<std::string>& args) { return args.size() > 1 && args[1] == kElevatedSwitch; }

int program_main(int argc, char** argv, const ProcessModes& modes) {
  install_crash_hook();
  const std::vector<std::string> args(argv, argv + argc);
  // Never released, not even by the static destructors after main returns: a fatal error
  // during exit still finds the PC to write its entry on.
  platform::Machine* const machine = modes.open_machine(args).release();
  if (machine == nullptr) return 1;
  set_crash_log_machine(machine);
  if (is_elevated_instance(args)) return modes.elevated(*machine, args);
  return modes.desktop(*machine, args);
}

}  // namespace quorvel
