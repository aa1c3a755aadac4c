/*
 * Looks for variable refresh in two ways: an explicit declaration in the extension blocks, and
 * failing that a wide enough refresh range in the base block. The classifier runs them in that
 * order. The block walkers expect a full 128-byte block, which their caller cuts out, and keep
 * their own reads inside it.
 */
#include "latency/edid.hpp"

#include <algorithm>

namespace quorvel::latency {
namespace {

constexpr std::size_t kBlock = 128;
constexpr std::uint32_t kAmdFreeSyncOui = 0x00001A;
constexpr std::uint32_t kHdmiForumOui = 0xC45DD8;

bool cta_declares_vrr(std::span<const std::uint8_t> block) {
  const std::size_t dtd_start = block[2];
  if (dtd_start < 5) return false;
  const std::size_t end = std::min<std::size_t>(dtd_start, 127);
  for (std::size_t at = 4; at < end;) {
    const std::uint8_t header = block[at];
    const unsigned tag = header >> 5;
    const std::size_t length = header & 0x1F;
    // The vendor number needs three payload bytes, and the payload must end inside the block; that
    // also covers the read of byte 9 below.
    if (tag == 3 && length >= 3 && at + length < kBlock) {
      // Stored lowest byte first: D8 5D C4 reads as 0xC45DD8.
      const std::uint32_t oui = block[at + 1] | std::uint32_t(block[at + 2]) << 8 | std::uint32_t(block[at + 3]) << 16;
      if (oui == kAmdFreeSyncOui) return true;
      // The HDMI Forum block's VRRmin (low six bits): zero means the sink has no VRR range.
      if (oui == kHdmiForumOui && length >= 9 && (block[at + 9] & 0x3F) != 0) return true;
    }
    // The length leaves out the header byte, so even an empty data block moves the walk forward.
    at += length + 1;
  }
  return false;
}

bool displayid_declares_vrr(std::span<const std::uint8_t> block) {
  const std::size_t section = block[2];
  if (section < 3) return false;
  // The section length counts from byte 5; the cap of 122 ends the walk at 127, before the block's
  // last byte.
  const std::size_t limit = std::min<std::size_t>(section, 122) + 5;
  for (std::size_t at = 5; at + 2 < limit;) {
    if (block[at] == 0x2B) return true;  // Adaptive-Sync
    at += 3 + block[at + 2];
  }
  return false;
}

}  // namespace

std::string_view vrr_text(VrrSupport vrr) {
  switch (vrr) {
    case VrrSupport::yes: return "yes";
    case VrrSupport::maybe: return "maybe";
    case VrrSupport::unknown: break;
  }
  return "unknown";
}

std::optional<RefreshRange> edid_refresh_range(std::span<const std::uint8_t> edid) {
  if (edid.size() < kBlock) return std::nullopt;
  std::optional<RefreshRange> range;
  for (const std::size_t at : {54u, 72u, 90u, 108u}) {
    const auto d = edid.subspan(at, 18);
    if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFD) continue;
    const std::uint8_t offsets = d[4];
    RefreshRange r;
    r.min_hz = d[5] + ((offsets & 0x03) == 0x03 ? 255u : 0u);
    // Rates above 255 need the offset bit: a stored 45 with offsets 0x02 means 300 Hz. The minimum
    // is raised only when both low bits are set.
    r.max_hz = d[6] + ((offsets & 0x02) != 0 ? 255u : 0u);
    range = r;
  }
  return range;
}

bool edid_declares_vrr(std::span<const std::uint8_t> edid) {
  if (edid.size() < kBlock) return false;
  // The size check above keeps the subtraction from wrapping. With 300 bytes, 300 / 128 - 1 allows
  // one extension even if byte 126 announces three.
  const std::size_t count = std::min<std::size_t>(edid.size() / kBlock - 1, edid[126]);
  for (std::size_t k = 1; k <= count; ++k) {
    const auto block = edid.subspan(k * kBlock, kBlock);
    if (block[0] == 0x02 && cta_declares_vrr(block)) return true;
    if (block[0] == 0x70 && displayid_declares_vrr(block)) return true;
  }
  return false;
}

VrrSupport classify_edid(std::span<const std::uint8_t> edid) {
  if (edid.size() < kBlock) return VrrSupport::unknown;
  if (edid_declares_vrr(edid)) return VrrSupport::yes;
  const auto range = edid_refresh_range(edid);
  // 48 to 144 Hz passes, 60 to 100 just passes, and 48 to 75 fails on its maximum.
  if (range && range->min_hz < 61 && range->max_hz >= 100 && range->max_hz >= range->min_hz + 40) {
    return VrrSupport::maybe;
  }
  return VrrSupport::unknown;
}

}  // namespace quorvel::latency
