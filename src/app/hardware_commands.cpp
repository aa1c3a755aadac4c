/*
 * Serves the page's hardware readings and the refresh-rate change. Metrics and system information
 * share one sampler, so those two commands wait for each other, while the hardware report needs no
 * lock and can overlap both.
 */
#include "app/hardware_commands.hpp"

#include "hardware/display_refresh.hpp"
#include "app/app_state.hpp"
#include "lib/commands.hpp"

namespace quorvel {

MetricsSample get_metrics_command(const CommandContext& context) {
  AppState& state = app_state(context);
  // Named so that the lock lasts through the sampling in the return statement.
  auto sampler = state.metrics.lock();
  return sample_metrics(state.machine(), *sampler);
}

SystemInfo get_system_info_command(const CommandContext& context) {
  AppState& state = app_state(context);
  auto sampler = state.metrics.lock();
  return collect_system_info(state.machine(), *sampler);
}

HardwareReport get_hardware_command(const CommandContext& context) { return scan_hardware(app_state(context).machine()); }

Result<std::uint32_t> set_display_refresh_command(const CommandContext& context, std::string device, std::uint32_t hz) {
  AppState& state = app_state(context);
  // The callback takes the cache's lock by itself, with no other part held. Once it has run, the
  // next `get_scan` builds a new report instead of answering one made before the change.
  return set_display_refresh(state.machine().displays(), device, hz, [&state] { state.scan_cache.lock()->reset(); });
}

void register_hardware_commands(CommandTable& table) {
  table.set_frame<&get_metrics_command>("get_metrics");
  table.set_frame<&get_system_info_command>("get_system_info");
  table.set_frame<&get_hardware_command>("get_hardware");
  table.set_frame<&set_display_refresh_command>("set_display_refresh");
}

}  // namespace quorvel
