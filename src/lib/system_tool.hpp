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

}  // namespace quorvel
