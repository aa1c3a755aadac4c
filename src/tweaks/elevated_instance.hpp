#pragma once

// The elevated branch of the process entry: the second instance of the executable that carries
// out one batch for the desktop application behind the elevation prompt. It opens no window,
// takes no part in the single-instance check, runs no start-up and neither reads nor writes the
// state file. It does not check its own rights or its caller: what it may do is bounded by the
// executor's allow-lists and the result-path rules.

#include <string>
#include <vector>

#include "platform/machine.hpp"

namespace quorvel {

// `args` are the process's arguments after the program name, args[0] being exactly
// "--quorvel-elevated" (the caller has checked it); args[1] is the hexadecimal payload and
// anything after it is ignored. Restricts library loading to the system folder (a failure is
// ignored), decodes and checks the payload, runs it, creates the result file (never
// overwriting one) and answers the exit code for the process (see `ElevatedExit`). An
// unexpected fatal error in the batch is not caught here: it reaches the crash hook and the
// process ends without a result file.
[[nodiscard]] int elevated_instance_main(platform::Machine& machine, const std::vector<std::string>& args);

}  // namespace quorvel
