#pragma once

// The process entry. One executable, two modes: with "--quorvel-elevated" as its first
// argument it is the elevated instance, which carries out one batch of administrator
// operations and exits; started any other way it is the desktop application.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"
#include "tweaks/elevated_batch.hpp"  // kElevatedSwitch

namespace quorvel {

struct ProcessModes {
  // The PC this process runs on, from its arguments (argument 0 included); none when it
  // cannot be had (the reason already printed).
  std::function<std::unique_ptr<platform::Machine>(const std::vector<std::string>& args)> open_machine;
  // The two modes, given the PC and every argument (argument 0, the program, included).
  std::function<int(platform::Machine& machine, const std::vector<std::string>& args)> desktop;
  std::function<int(platform::Machine& machine, const std::vector<std::string>& args)> elevated;
};

// Whether the arguments (argument 0 included) ask for the elevated instance: argument 1 is
// exactly "--quorvel-elevated".
[[nodiscard]] bool is_elevated_instance(const std::vector<std::string>& args);

// Installs the crash hook before anything else, reads the process's arguments (as UTF-8 text,
// whatever the host's code page), opens the PC (and points the crash log at it), then hands over
// to the mode the arguments ask for; answers the process's exit code.
int program_main(int argc, char** argv, const ProcessModes& modes);

// The elevated mode of every entry: the elevated instance on the arguments after the program's
// name.
[[nodiscard]] int elevated_mode(platform::Machine& machine, const std::vector<std::string>& args);

}  // namespace quorvel
