#pragma once

// The commands of the application shell itself: settings, opening things outside the web view,
// the crash log and exit.

#include <array>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "lib/command_frame.hpp"
#include "lib/settings.hpp"
#include "platform/shell.hpp"

namespace quorvel {

class CommandTable;

// What `open_external` may open: a target that starts with one of these, byte for byte, and goes
// on as a well-formed URL (path, query and fragment characters only, escapes of two hexadecimal
// digits, one fragment mark at most) with no blank, quote or control character, escaped or not:
// the rest reaches a URL handler's command template. The vendor entries are the sites' roots,
// so that every driver page the check-up offers opens.
inline constexpr std::array<std::string_view, 5> kExternalPrefixes = {
    "https://www.nvidia.com/", "https://www.amd.com/", "https://www.intel.com.br/", "windowsdefender://",
    "ms-settings:",
};
[[nodiscard]] bool external_target_allowed(std::string_view target);

// Opens a folder, an address or a launcher URI the way Explorer does. Error:
// "Não foi possível abrir: " and the target as given.
[[nodiscard]] Status shell_open(platform::Shell& shell, std::string_view target);

// Command bodies.
[[nodiscard]] Settings get_settings_command(const CommandContext& context);
[[nodiscard]] Result<Settings> update_settings_command(const CommandContext& context, Settings settings);
[[nodiscard]] Status open_external_command(const CommandContext& context, std::string target);
[[nodiscard]] Status open_data_dir_command(const CommandContext& context);

// The `settings` argument of update_settings.
[[nodiscard]] Settings read_arg(const Json& value, ArgTag<Settings>);

void register_shell_commands(CommandTable& table);

}  // namespace quorvel
