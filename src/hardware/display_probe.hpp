#pragma once

// The displays that are part of the desktop, as the check-up, the refresh-rate change and the
// latency context see them. Asks Windows afresh at every call, keeps nothing and never fails:
// a display whose current mode cannot be read is left out, and an empty list is an answer.

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "platform/displays.hpp"

namespace quorvel {

// One display attached to the desktop.
struct DisplayInfo {
  std::string device;  // the output's device name as Windows gives it; the refresh change's key
  std::string name;    // the monitor's description, or "Monitor N" when it has none
  bool primary = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t currentHz = 0;
  std::uint32_t maxHz = 0;  // the highest rate offered at the current resolution and colour depth

  bool operator==(const DisplayInfo&) const = default;
};

// {"device", "name", "primary", "width", "height", "currentHz", "maxHz"}.
[[nodiscard]] Json to_json(const DisplayInfo& display);

// The displays in the order Windows enumerates the display devices.
[[nodiscard]] std::vector<DisplayInfo> list_displays(platform::Displays& displays);

}  // namespace quorvel
