/*
 * Answers the check-up from a single cached report and forwards fixes and restore points to their
 * own areas. A report is built from copies of the tweak statuses and the game list, then stored
 * for later requests. A successful fix empties the cache, which makes the next `get_scan` build
 * again even with `refresh` false.
 */
#include "app/diagnostics_commands.hpp"

#include "app/app_state.hpp"
#include "diagnostics/checkup.hpp"
#include "lib/commands.hpp"
#include "tweaks/diagnostics_fixes.hpp"
#include "tweaks/tweak_probe.hpp"

namespace quorvel {

ScanReport refresh_diagnostics(AppState& state) {
  std::vector<TweakStatus> tweaks;
  {
    // The inner block frees the Store before the game list is locked, so the two are never held
    // together.
    auto store = state.store.lock();
    tweaks = tweak_statuses(state.machine(), *store);
  }
  std::vector<GameInfo> games = *state.games.lock();
  ScanReport report = build_diagnostics(state.machine(), std::move(tweaks), games);
  *state.scan_cache.lock() = report;
  return report;
}

ScanReport get_scan_command(const CommandContext& context, bool refresh) {
  AppState& state = app_state(context);
  std::lock_guard gate(state.warmup_gate);
  if (!refresh) {
    // `cached` is a copy and the cache's lock ends with this initialisation; an empty cache falls
    // through to a build.
    if (auto cached = *state.scan_cache.lock()) return *cached;
  }
  return refresh_diagnostics(state);
}

Result<std::string> run_fix_command(const CommandContext& context, std::string id) {
  AppState& state = app_state(context);
  return run_fix(state.machine(), id, [&state] { state.scan_cache.lock()->reset(); });
}

Result<std::string> create_restore_point_command(const CommandContext& context) {
  return create_restore_point(app_state(context).machine());
}

void register_diagnostics_commands(CommandTable& table) {
  table.set_frame<&get_scan_command>("get_scan");
  table.set_frame<&run_fix_command>("run_fix");
  table.set_frame<&create_restore_point_command>("create_restore_point");
}

}  // namespace quorvel
