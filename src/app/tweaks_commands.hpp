#pragma once

// The tweak commands of the page. Each body takes the Store's lock before it reads or changes
// anything and keeps it until the last engine call has returned, elevation prompts and powercfg
// runs included, so two tweak commands (or a DNS or game command, or the session's tick) never
// interleave.

#include <string>
#include <vector>

#include "common/error.hpp"
#include "lib/command_frame.hpp"
#include "tweaks/tweak_catalogue.hpp"
#include "tweaks/tweak_revert.hpp"

namespace quorvel {

class CommandTable;

// list_tweaks: the eleven statuses in catalogue order.
[[nodiscard]] std::vector<TweakStatus> list_tweaks_command(const CommandContext& context);
// apply_tweak {id}: the tweak's status after the change, or the engine's text.
[[nodiscard]] Result<TweakStatus> apply_tweak_command(const CommandContext& context, std::string id);
// revert_tweak {id}: the tweak's status after the revert, or the engine's text.
[[nodiscard]] Result<TweakStatus> revert_tweak_command(const CommandContext& context, std::string id);
// revert_all_tweaks: {"tweaks", "errors"}; never rejected.
[[nodiscard]] RevertAllResult revert_all_tweaks_command(const CommandContext& context);

void register_tweaks_commands(CommandTable& table);

}  // namespace quorvel
