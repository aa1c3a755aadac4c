#include "lib/process_entry.hpp"

#include "lib/crash_log.hpp"

namespace quorvel {

bool is_elevated_instance(const std::vector<std::string>& args) { return args.size() > 1 && args[1] == kElevatedSwitch; }

int program_main(int argc, char** argv, const ProcessModes& modes) {
  install_crash_hook();
  const std::vector<std::string> args(argv, argv + argc);
  // Released never: a fatal error during exit still finds the PC to write its entry on.
  static std::unique_ptr<platform::Machine> machine;
  machine = modes.open_machine(args);
  if (!machine) return 1;
  set_crash_log_machine(machine.get());
  if (is_elevated_instance(args)) return modes.elevated(*machine, args);
  return modes.desktop(*machine, args);
}

}  // namespace quorvel
