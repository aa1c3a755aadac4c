/*
 * Walks the display adapters, keeps those on the desktop with a readable current mode, then walks
 * each one's modes to find the highest usable rate.
 */
#include "hardware/display_probe.hpp"

#include <optional>

namespace quorvel {

Json to_json(const DisplayInfo& d) {
  Json j = Json::object();
  j["device"] = d.device;
  j["name"] = d.name;
  j["primary"] = d.primary;
  j["width"] = d.width;
  j["height"] = d.height;
  j["currentHz"] = d.currentHz;
  j["maxHz"] = d.maxHz;
  return j;
}

std::vector<DisplayInfo> list_displays(platform::Displays& displays) {
  namespace disp = platform::disp;
  std::vector<DisplayInfo> out;
  for (std::uint32_t index = 0;; ++index) {
    // Without a device name this enumerates adapters; the later call with an adapter's name asks
    // for its first monitor.
    const auto adapter = displays.enum_display_device(std::nullopt, index, 0);
    if (!adapter) break;
    // Skips instead of stopping, because attached displays can follow a detached one in the
    // enumeration.
    if ((adapter->state_flags & disp::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0) continue;
    const auto current = displays.current_settings(adapter->device_name);
    if (!current) continue;

    DisplayInfo d;
    d.device = adapter->device_name;
    d.width = current->pels_width;
    d.height = current->pels_height;
    d.currentHz = current->display_frequency;
    // Only the modes at the resolution and colour depth in use count: a faster mode at a lower
    // resolution is not what the user is missing.
    d.maxHz = d.currentHz;
    for (std::uint32_t mode_index = 0;; ++mode_index) {
      const auto mode = displays.enum_settings(adapter->device_name, mode_index);
      if (!mode) break;
      // At 1920x1080 and 60 Hz, a 144 Hz mode of the same size and depth raises maxHz to 144,
      // while 240 Hz at 1280x720 is ignored.
      if (mode->pels_width == current->pels_width && mode->pels_height == current->pels_height &&
          mode->bits_per_pel == current->bits_per_pel && mode->display_frequency > d.maxHz) {
        d.maxHz = mode->display_frequency;
      }
    }
    const auto monitor = displays.enum_display_device(adapter->device_name, 0, 0);
    // N counts the displays already kept, not the adapter index: after one kept display the next
    // is "Monitor 2", even at index 3.
    d.name = monitor && !monitor->device_string.empty() ? monitor->device_string
                                                        : "Monitor " + std::to_string(out.size() + 1);
    d.primary = (adapter->state_flags & disp::DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace quorvel
