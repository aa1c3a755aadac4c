/*
 * Lists the hardware GPUs through DXGI and asks the kernel's D3DKMT interface for each one's
 * hardware-scheduling state, with the adapter's LUID linking the two. Without a DXGI factory the
 * list is empty.
 */
#include "hardware/gpu_probe.hpp"

#include <array>
#include <cstring>

namespace quorvel {
namespace {

struct Hags {
  std::optional<bool> supported;
  std::optional<bool> enabled;
};

// Has three outcomes: an adapter that cannot be opened leaves both values unknown (null in the
// JSON), a failed query gives false for both, and otherwise the capability bits decide.
Hags read_hags(platform::Graphics& graphics, platform::Luid luid) {
  namespace gfx = platform::gfx;
  const platform::KmtOpen open = graphics.d3dkmt_open_adapter_from_luid(luid);
  if (open.status < 0) return {};
  std::array<std::uint8_t, gfx::WDDM_2_7_CAPS_SIZE> caps{};
  const platform::NtStatus status = graphics.d3dkmt_query_adapter_info(open.adapter, gfx::KMTQAITYPE_WDDM_2_7_CAPS, caps);
  // Closed before the status is tested, so a failed query does not leak the handle.
  graphics.d3dkmt_close_adapter(open.adapter);
  if (status < 0) return Hags{false, false};
  std::uint32_t bits = 0;
  // Copying the bytes avoids reading a byte array through an integer pointer, which alignment and
  // aliasing rules forbid.
  std::memcpy(&bits, caps.data(), sizeof bits);
  return Hags{(bits & gfx::WDDM_2_7_CAPS_HWSCH_SUPPORTED) != 0, (bits & gfx::WDDM_2_7_CAPS_HWSCH_ENABLED) != 0};
}

Json nullable(const std::optional<bool>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json to_json(const GpuInfo& g) {
  Json j = Json::object();
  j["name"] = g.name;
  j["vendor"] = g.vendor;
  j["dedicatedMemory"] = g.dedicatedMemory;
  j["sharedMemory"] = g.sharedMemory;
  j["hagsSupported"] = nullable(g.hagsSupported);
  j["hagsEnabled"] = nullable(g.hagsEnabled);
  j["outputs"] = g.outputs;
  return j;
}

std::string gpu_vendor_name(std::uint32_t vendor_id) {
  switch (vendor_id) {
    case 0x10DE: return "NVIDIA";
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x8086: return "Intel";
    default: return "Outro";
  }
}

bool is_software_adapter(const platform::AdapterDesc& desc) {
  // Either sign is enough, so a Microsoft adapter is left out even without the software flag.
  return (desc.flags & platform::gfx::DXGI_ADAPTER_FLAG_SOFTWARE) != 0 || desc.vendor_id == platform::gfx::VENDOR_MICROSOFT;
}

std::vector<GpuInfo> list_gpu_adapters(platform::Graphics& graphics) {
  std::vector<GpuInfo> out;
  auto factory = graphics.create_dxgi_factory1();
  if (!factory) return out;
  for (std::uint32_t index = 0;; ++index) {
    auto adapter = (*factory)->enum_adapters1(index);
    // A missing adapter ends the list, whereas an unreadable description below skips just that
    // one.
    if (!adapter || !*adapter) break;
    const auto desc = (*adapter)->get_desc1();
    if (!desc || is_software_adapter(*desc)) continue;

    // The output loop below uses g.outputs as both the index asked for and the running count,
    // stopping at the first index without an output.
    GpuInfo g;
    const Hags hags = read_hags(graphics, desc->adapter_luid);
    g.hagsSupported = hags.supported;
    g.hagsEnabled = hags.enabled;
    while ((*adapter)->enum_outputs(g.outputs)) ++g.outputs;
    g.name = desc->description;
    g.vendor = gpu_vendor_name(desc->vendor_id);
    g.dedicatedMemory = desc->dedicated_video_memory;
    g.sharedMemory = desc->shared_system_memory;
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace quorvel
