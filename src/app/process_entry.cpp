#include "app/process_entry.hpp"

#include <atomic>

#include "lib/crash_log.hpp"
#include "platform/own_process.hpp"
#include "tweaks/elevated_instance.hpp"

namespace quorvel {
namespace {

// The PC of this process, kept for its whole life (see program_main).
std::atomic<platform::Machine*> g_process_machine{nullptr};

}  // namespace

bool is_elevated_instance(const std::vector<std::string>& args) { return args.size() > 1 && args[1] == kElevatedSwitch; }

int program_main(int argc, char** argv, const ProcessModes& modes) {
  install_crash_hook();
  platform::fail_missing_media_quietly();
  const std::vector<std::string> args = platform::process_arguments(argc, argv);
  // Never released, not even by the static destructors after main returns: a fatal error
  // during exit still finds the PC to write its entry on.
  platform::Machine* const machine = modes.open_machine(args).release();
  if (machine == nullptr) return 1;
  g_process_machine.store(machine);
  // The crash log lies in the user's own folder, where another program of the user can plant a
  // link that leads a write anywhere: with administrator rights, nothing is written there. A
  // failure of the elevated instance ends it without its result, and the unelevated side, which
  // reads the exit code, tells the user.
  if (is_elevated_instance(args)) return modes.elevated(*machine, args);
  set_crash_log_machine(machine);
  return modes.desktop(*machine, args);
}

int elevated_mode(platform::Machine& machine, const std::vector<std::string>& args) {
  return elevated_instance_main(machine, std::vector<std::string>(args.begin() + 1, args.end()));
}

}  // namespace quorvel
