/*
 * Looks the display up, requests the new rate, drops the cached report and returns the old rate,
 * which the caller needs for an undo.
 */
#include "hardware/display_refresh.hpp"

#include <optional>
#include <string>

#include "hardware/display_probe.hpp"

namespace quorvel {
namespace {

std::optional<DisplayInfo> find_display(platform::Displays& displays, std::string_view device) {
  for (DisplayInfo& d : list_displays(displays)) {
    // Moving out is fine because the list is a temporary that the loop keeps alive and nobody else
    // uses.
    if (d.device == device) return std::move(d);
  }
  return std::nullopt;
}

}  // namespace

Result<std::uint32_t> set_display_refresh(platform::Displays& displays, std::string_view device, std::uint32_t hz,
                                          const std::function<void()>& clear_scan_cache) {
  const auto before = find_display(displays, device);
  if (!before) return fail("Monitor não encontrado.");
  // Asked again just before the change: the display may have gone in the meantime.
  if (!find_display(displays, device)) return fail("Monitor não encontrado.");

  platform::DisplayMode mode;
  // Only the frequency is marked as set, so Windows keeps the resolution and colour depth.
  mode.fields = platform::disp::DM_DISPLAYFREQUENCY;
  mode.display_frequency = hz;
  const std::int32_t result = displays.change_display_settings_ex(device, mode, platform::disp::CDS_UPDATEREGISTRY);
  // Every code other than success is an error, and the cache is then left alone.
  if (result != platform::disp::DISP_CHANGE_SUCCESSFUL) {
    return fail("O Windows não aceitou " + std::to_string(hz) + " Hz neste monitor (código " + std::to_string(result) +
                ").");
  }
  if (clear_scan_cache) clear_scan_cache();
  return before->currentHz;
}

}  // namespace quorvel
