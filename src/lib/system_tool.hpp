#pragma once

#include <string_view>

#include "platform/env.hpp"
#include "platform/tools.hpp"

namespace quorvel {

// The command for a tool of the Windows system folder ("powercfg.exe",
// "WindowsPowerShell\v1.0\powershell.exe"), with no arguments yet and no console window. When
// the system folder cannot be read, or does not fit in MAX_PATH, "C:\Windows\System32" is
// used: whether the tool exists shows only when the caller runs it.
[[nodiscard]] platform::Command system_tool_command(platform::Env& env, std::string_view relative_path);

// The command that runs a PowerShell script of the program's own: the system folder's Windows
// PowerShell with -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand and the
// script as Base64 of its UTF-16LE bytes (so no quoting of the command line can change it).
[[nodiscard]] platform::Command powershell_script_command(platform::Env& env, std::string_view script);

}  // namespace quorvel
