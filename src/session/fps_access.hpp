#pragma once

// Whether the frame-capture tool may trace the game now. It needs administrator rights or a
// logon that carries the Performance Log Users group; the program runs without the first, so it
// offers to add the user's account to the group once, through the elevated batch. A new
// membership reaches the running logon only after the user signs out and in again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "platform/machine.hpp"

namespace quorvel {

// The built-in group Performance Log Users.
inline constexpr std::string_view kPerformanceLogUsersSid = "S-1-5-32-559";

enum class FpsAccess {
  unavailable,  // the capture tool is not where it must be
  ready,        // capture works now: administrator, or the logon carries the group
  relogon,      // the account is a member, the current logon does not carry it yet
  setup,        // not a member (or not confirmed): enable_fps_capture is the way forward
};

// "unavailable", "ready", "relogon" or "setup".
[[nodiscard]] std::string_view fps_access_text(FpsAccess access);

// whoami.exe of the system folder with the arguments, waited for; its standard output as UTF-8
// (invalid bytes replaced), the empty text when it cannot start. The exit code is not looked at.
[[nodiscard]] std::string run_whoami(platform::Machine& machine, const std::vector<std::string>& args);

// The SID of the user running the program, from "whoami /user /fo csv /nh": the first CSV field
// (trimmed, quotes removed) that begins with "S-1-"; none when there is none.
[[nodiscard]] std::optional<std::string> current_user_sid(platform::Machine& machine);

// The access state for the capture tool at `tool_path` (none: its path could not be resolved).
// Runs at most whoami twice and PowerShell once; never fails. A SID that the elevated batch
// would refuse never reaches the PowerShell script: the answer is then "setup".
[[nodiscard]] FpsAccess fps_access_state(platform::Machine& machine, const std::optional<std::string>& tool_path);

// Adds the user's account to Performance Log Users through the elevated batch and answers its
// success text. Errors: "Não foi possível identificar seu usuário do Windows." when whoami names
// no SID, "Usuário inválido." for a SID the batch's rule refuses (no elevation is asked for),
// and the elevated batch's own texts.
[[nodiscard]] Result<std::string> enable_fps_capture(platform::Machine& machine);

}  // namespace quorvel
