/*
 * Builds commands for Windows system tools by full path, so that the program does not depend on a
 * search path; powershell_script_command adds its arguments to the command system_tool_command
 * starts.
 */
#include "lib/system_tool.hpp"

#include "common/base64.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kFallbackSystemFolder = "C:\\Windows\\System32";
constexpr std::size_t kMaxPath = 260;  // UTF-16 units, terminator included

}  // namespace

platform::Command system_tool_command(platform::Env& env, std::string_view relative_path) {
  std::string folder(kFallbackSystemFolder);
  // The limit includes the terminator, so a folder of 259 units is accepted and one of 260 falls
  // back. UTF-8 bytes would overcount accented letters.
  if (auto sys = env.system_directory(); sys && utf8_to_utf16_lossy(*sys).size() < kMaxPath) folder = *sys;
  platform::Command command;
  command.program = winpath::join(folder, relative_path);
  command.creation_flags = platform::CREATE_NO_WINDOW;
  return command;
}

platform::Command powershell_script_command(platform::Env& env, std::string_view script) {
  platform::Command command = system_tool_command(env, "WindowsPowerShell\\v1.0\\powershell.exe");
  command.arg("-NoProfile").arg("-NonInteractive").arg("-ExecutionPolicy").arg("Bypass").arg("-EncodedCommand");
  command.arg(base64_encode(utf8_to_utf16le_bytes(script)));
  return command;
}

}  // namespace quorvel
