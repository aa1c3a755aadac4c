#pragma once

// Setting a display's refresh rate at its current resolution: the check-up's one-click fix and
// its undo. Needs no administrator rights.

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/error.hpp"
#include "platform/displays.hpp"

namespace quorvel {

// Sets `hz` on the display whose device name is exactly `device` (no case folding) and
// answers the rate it had before. On success `clear_scan_cache` runs (the cached check-up
// report no longer tells the truth); nothing else is held meanwhile. Errors:
// "Monitor não encontrado." and "O Windows não aceitou {hz} Hz neste monitor (código {code})."
[[nodiscard]] Result<std::uint32_t> set_display_refresh(platform::Displays& displays, std::string_view device,
                                                        std::uint32_t hz, const std::function<void()>& clear_scan_cache);

}  // namespace quorvel
