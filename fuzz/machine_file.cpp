// The simulated PC's machine file: any text opens a PC or is refused with the simulator's own
// error (MachineFileError); any other exception, or undefined behaviour, is a finding.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "fuzz_input.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/presentmon_emulator.hpp"
#include "platform/sim/sim_machine.hpp"

namespace {

// A state folder of its own per run, in memory where the host has it.
std::filesystem::path fresh_folder() {
  static std::atomic<unsigned> runs{0};
  const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  return base / ("quorvel-fuzz-machine-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::platform::sim;
  const std::string_view text = quorvel::fuzz::as_text(data, size);
  const std::filesystem::path folder = fresh_folder();
  SimOptions options;
  options.state_dir = folder;
  options.machine_text = std::string(text);
  if (options.machine_text.empty()) options.machine_text = "{}";  // empty means the embedded PC
  try {
    const auto machine = SimMachine::open(std::move(options));
    check_presentmon_section(machine->machine());
  } catch (const MachineFileError&) {
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
