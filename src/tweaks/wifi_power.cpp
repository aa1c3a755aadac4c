/*
 * Returns as soon as the direct attempt succeeds, so the elevated batch, given the same two
 * indexes, follows only a failure.
 */
#include "tweaks/wifi_power.hpp"

#include "power/powercfg.hpp"
#include "tweaks/elevated_runner.hpp"

namespace quorvel {

Status set_wifi_power_or_elevate(platform::Machine& machine, std::uint32_t ac, std::uint32_t dc) {
  if (set_wifi_power_saving(machine, ac, dc)) return {};
  auto elevated = run_elevated(machine, {WifiPower{ac, dc}});
  if (!elevated) return tl::unexpected(elevated.error());
  return {};
}

}  // namespace quorvel
