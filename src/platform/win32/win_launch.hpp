#pragma once

// How the Win32 side starts programs, in the parts that are checked on their own: the command
// line a started program receives, and what the shell's answers mean.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform::win32 {

// The command line CreateProcessW gets for `program` (UTF-16, a Windows path, which holds no
// quote) and `args` (UTF-8): the program in quotes, then each argument as its own word by the
// rules a program splits its command line with (CommandLineToArgvW and the C runtime). An
// argument with a blank, a tab, a line break or a quote, or an empty one, is quoted; inside
// the quotes a quote is escaped with a backslash, the backslashes before a quote or before
// the closing quote are doubled, and other backslashes are left alone. So an argument never
// becomes two, and nothing in one can end the quotation it is in.
[[nodiscard]] std::wstring windows_command_line(std::wstring_view program, const std::vector<std::string>& args);

// The Windows error of a ShellExecuteExW that failed: its last error, or, when it left none,
// the error the shell's instance code (SE_ERR_*, 32 or less) stands for.
[[nodiscard]] std::uint32_t shell_error(std::uintptr_t instance, std::uint32_t last_error);

// What run_as_admin answers once ShellExecuteExW("runas") has returned `started`, with the last
// error and instance code it left and the process handle it gave (nullptr for none; closed
// here): the shell's error when nothing started, none when no process came back, else the
// process's exit code once it has ended (1 when the code cannot be read).
[[nodiscard]] OsResult<std::optional<std::uint32_t>> elevation_result(bool started, std::uint32_t last_error,
                                                                      std::uintptr_t instance, void* process);

}  // namespace quorvel::platform::win32
