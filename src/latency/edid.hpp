#pragma once

// What a monitor's EDID (the description it sends the PC, which Windows keeps in the
// registry) says about variable refresh (G-Sync compatible, FreeSync, HDMI VRR). Works on the
// bytes alone and never fails: whatever is missing or short simply says nothing. Checksums
// are not looked at: Windows keeps the bytes as the monitor sent them, and a block is read
// the same whether its checksum holds or not.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvel::latency {

enum class VrrSupport {
  yes,      // a block of the EDID declares variable refresh
  maybe,    // the refresh range makes it likely
  unknown,  // nothing says so
};

// "yes", "maybe", "unknown".
[[nodiscard]] std::string_view vrr_text(VrrSupport vrr);

// The vertical refresh range of the base block's last range-limits descriptor, in Hz.
struct RefreshRange {
  std::uint32_t min_hz = 0;
  std::uint32_t max_hz = 0;

  bool operator==(const RefreshRange&) const = default;
};
[[nodiscard]] std::optional<RefreshRange> edid_refresh_range(std::span<const std::uint8_t> edid);

// Whether an extension block declares variable refresh: a CTA-861 block with AMD's
// vendor-specific block, or with the HDMI Forum's whose minimum VRR rate is not zero, or a
// DisplayID block with an Adaptive-Sync block. Only the extensions that both the length and
// the base block's count announce are read.
[[nodiscard]] bool edid_declares_vrr(std::span<const std::uint8_t> edid);

// "yes" when an extension declares it; otherwise "maybe" for a range that starts below 61 Hz,
// reaches 100 Hz and spans at least 40 Hz; else "unknown". Fewer than 128 bytes: "unknown".
[[nodiscard]] VrrSupport classify_edid(std::span<const std::uint8_t> edid);

}  // namespace quorvel::latency
