#pragma once

// Windows PowerShell (powershell.exe) on the simulated PC. It reads its command line as
// PowerShell does (-NoProfile, -NonInteractive, -NoLogo, -ExecutionPolicy <policy>, then
// -Command followed by the script: the remaining arguments joined with blanks, or
// -EncodedCommand followed by the script as Base64 of its UTF-16LE bytes) and offers the
// script to each script emulator in turn; the first that knows the script answers. A script
// that no emulator knows ends with exit code 1 and a developer's message on standard error
// naming it, so a script the program changed shows up at once.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sim/sim_tools.hpp"

namespace quorvel::platform::sim {

class SimMachine;

// Answers one script it knows, none for any other.
using ScriptEmulator = std::function<std::optional<ToolOutput>(SimMachine&, std::string_view script)>;

[[nodiscard]] ProgramHandler powershell_program(std::vector<ScriptEmulator> emulators);

// The way PowerShell reports a terminating error of a cmdlet on standard error:
// "<cmdlet> : <message>", the position lines and the error's identifiers.
[[nodiscard]] std::string powershell_error(bool english, std::string_view cmdlet, std::string_view message,
                                           std::string_view category, std::string_view error_id);

}  // namespace quorvel::platform::sim
