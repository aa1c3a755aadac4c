/*
 * Lists, applies and reverts tweaks, each body holding the Store's lock for its whole call, so a
 * list request waits for a running change and never sees it half done. Listing gets the Store's
 * content, while the three changing commands hand over the guard itself.
 */
#include "app/tweaks_commands.hpp"

#include "app/app_state.hpp"
#include "lib/commands.hpp"
#include "tweaks/tweak_apply.hpp"
#include "tweaks/tweak_probe.hpp"

namespace quorvel {

std::vector<TweakStatus> list_tweaks_command(const CommandContext& context) {
  AppState& state = app_state(context);
  auto store = state.store.lock();
  return tweak_statuses(state.machine(), *store);
}

Result<TweakStatus> apply_tweak_command(const CommandContext& context, std::string id) {
  AppState& state = app_state(context);
  auto store = state.store.lock();
  return apply_one_tweak(state.machine(), store, id);
}

Result<TweakStatus> revert_tweak_command(const CommandContext& context, std::string id) {
  AppState& state = app_state(context);
  auto store = state.store.lock();
  return revert_one_tweak(state.machine(), store, id);
}

// Returns a plain RevertAllResult, not a Result as the single-tweak commands do, so this command
// has no separate error answer.
RevertAllResult revert_all_tweaks_command(const CommandContext& context) {
  AppState& state = app_state(context);
  auto store = state.store.lock();
  return revert_all_tweaks(state.machine(), store);
}

void register_tweaks_commands(CommandTable& table) {
  table.set_frame<&list_tweaks_command>("list_tweaks");
  table.set_frame<&apply_tweak_command>("apply_tweak");
  table.set_frame<&revert_tweak_command>("revert_tweak");
  table.set_frame<&revert_all_tweaks_command>("revert_all_tweaks");
}

}  // namespace quorvel
