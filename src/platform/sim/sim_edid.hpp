#pragma once

// The EDID a simulated monitor hands to Windows, which keeps it in the registry under the
// monitor's device key ("SYSTEM\CurrentControlSet\Enum\DISPLAY\<id>\<instance>\Device
// Parameters", value "EDID"). A machine file describes a monitor in a few words and gets the
// bytes a real one of that kind sends: a base block, and the extension blocks that announce
// variable refresh the ways real panels do.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

struct EdidPanel {
  std::string maker = "GSM";  // three-letter PNP vendor id
  std::uint16_t product = 0;
  std::uint32_t serial = 0;
  std::uint16_t year = 2021;  // of manufacture
  std::string name;           // the monitor-name descriptor (at most 13 characters kept)
  std::uint32_t width = 1920;  // the native mode of the preferred timing
  std::uint32_t height = 1080;
  std::uint32_t hz = 60;            // its highest rate; the preferred timing takes the highest that fits
  std::uint32_t width_mm = 527;     // the image size
  std::uint32_t height_mm = 296;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> range;  // range-limits descriptor: min, max Hz
  bool freesync = false;                    // CTA-861 block with AMD's vendor-specific block
  std::optional<std::uint32_t> hdmi_vrr_min;  // CTA-861 block with the HDMI Forum block and this VRRmin
  bool adaptive_sync = false;               // DisplayID 2.0 block with an Adaptive-Sync data block
};

// The whole EDID: 128 bytes, plus one block per extension asked for (a CTA-861 block when any
// of its features is, then a DisplayID block), every checksum right.
[[nodiscard]] std::vector<std::uint8_t> build_edid(const EdidPanel& monitor);

// A machine file's "edid" of one display: {"id": "GSM5BBF", "name", "width", "height", "hz",
// "size_mm": [w, h], "range": [min, max], "freesync", "hdmi_vrr_min", "adaptive_sync",
// "serial", "year"}, or {"id", "hex"} for bytes given whole. Throws MachineFileError naming
// `where` for what it cannot read.
struct MonitorEdid {
  std::string hardware_id;  // "GSM5BBF": the monitor's device key under Enum\DISPLAY
  std::vector<std::uint8_t> bytes;
};
[[nodiscard]] MonitorEdid monitor_edid_from_description(const nlohmann::json& desc, const std::string& where);

}  // namespace quorvel::platform::sim
