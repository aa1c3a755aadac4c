// A monitor's EDID as Windows keeps it: any bytes are classified without reading past them,
// and only the extensions the base block announces count, so bytes after them change nothing.
// The device interface name the EDID is looked up by gives a key under the monitors' own
// registry folder, or none.

#include <algorithm>
#include <span>

#include "fuzz_input.hpp"
#include "latency/edid.hpp"
#include "latency/latency_context.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using latency::VrrSupport;
  const std::span<const std::uint8_t> edid(data, size);
  const VrrSupport vrr = latency::classify_edid(edid);
  if (size >= 128) {
    const std::size_t blocks = 1 + std::min<std::size_t>(size / 128 - 1, data[126]);
    fuzz::require(latency::classify_edid(edid.first(blocks * 128)) == vrr, "bytes after the announced blocks count");
    fuzz::require((vrr == VrrSupport::yes) == latency::edid_declares_vrr(edid), "yes exactly when a block declares it");
    if (vrr == VrrSupport::maybe) {
      const auto range = latency::edid_refresh_range(edid);
      fuzz::require(range && range->min_hz < 61 && range->max_hz >= 100, "maybe only for a wide range");
    }
  } else {
    fuzz::require(vrr == VrrSupport::unknown, "a short EDID says nothing");
  }

  const auto key = latency::monitor_edid_key(fuzz::as_text(data, size));
  if (key) {
    fuzz::require(key->starts_with("SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\") && key->ends_with("\\Device Parameters"),
                  "the key stays under the monitors' folder");
  }
  return 0;
}
