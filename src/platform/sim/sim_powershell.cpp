/*
 * Turns a powershell.exe command line into a script and lets the registered emulators answer it.
 * The handler from powershell_program first has read_command_line extract the script, then asks
 * the emulators in order until one returns an answer. A command line that can't be read and a
 * script nobody knows end alike, in exit code 1 with the arguments listed. powershell_error is a
 * separate helper that lays out error text for emulators.
 */
#include "platform/sim/sim_powershell.hpp"

#include "common/base64.hpp"
#include "common/text.hpp"
#include "common/utf.hpp"

namespace quorvel::platform::sim {

namespace {

struct Invocation {
  bool valid = false;
  std::string script;
};

// Flags match in any letter case. An unknown flag, or one lacking its value, leaves valid false,
// as does a line with no script.
Invocation read_command_line(const std::vector<std::string>& args) {
  Invocation out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string flag = ascii_lower(args[i]);
    if (flag == "-noprofile" || flag == "-noninteractive" || flag == "-nologo") continue;
    if (flag == "-executionpolicy" && i + 1 < args.size()) {
      ++i;
      continue;
    }
    if (flag == "-encodedcommand" && i + 1 < args.size()) {
      // The script as UTF-16LE bytes in Base64; anything else PowerShell refuses to start.
      const auto bytes = base64_decode(args[i + 1]);
      // The encoded script must be the last argument and hold whole two-byte units.
      if (!bytes || bytes->size() % 2 != 0 || i + 2 != args.size()) return out;
      out.script = utf16le_bytes_to_utf8_lossy(*bytes);
      out.valid = true;
      return out;
    }
    // Takes everything that follows, flags included: -Command Get-Date -Format o gives "Get-Date
    // -Format o".
    if (flag == "-command" && i + 1 < args.size()) {
      for (std::size_t j = i + 1; j < args.size(); ++j) {
        if (j > i + 1) out.script.push_back(' ');
        out.script += args[j];
      }
      out.valid = true;
    }
    return out;
  }
  return out;
}

}  // namespace

// Only the position line is translated here; the caller passes message already in the right
// language.
std::string powershell_error(bool english, std::string_view cmdlet, std::string_view message, std::string_view category,
                             std::string_view error_id) {
  std::string out;
  out.append(cmdlet).append(" : ").append(message).append("\r\n");
  out.append(english ? "At line:1 char:1\r\n" : "No linha:1 caractere:1\r\n");
  out.append("+ ").append(cmdlet).append(" ...\r\n");
  out.append("    + CategoryInfo          : ").append(category).append("\r\n");
  out.append("    + FullyQualifiedErrorId : ").append(error_id).append("\r\n \r\n");
  return out;
}

ProgramHandler powershell_program(std::vector<ScriptEmulator> emulators) {
  return [emulators = std::move(emulators)](const ProgramCall& call) {
    const Invocation invocation = read_command_line(call.command.args);
    if (invocation.valid) {
      for (const ScriptEmulator& emulator : emulators) {
        if (auto answer = emulator(call.machine, invocation.script)) return *answer;
      }
    }
    std::string message = "quorvel-sim: this PowerShell command line is not emulated:";
    for (const std::string& a : call.command.args) message.append(" [").append(a).append("]");
    return ToolOutput{1, "", message + "\r\n"};
  };
}

}  // namespace quorvel::platform::sim
