/*
 * Picks one display and one GPU from fresh lists, then follows the display to its monitor's EDID
 * in the registry to judge variable refresh. That path goes from output device to monitor
 * interface name to registry key to bytes, and a break at any step gives "unknown". The choosers
 * return pointers into the caller's list, so the list must outlive the result.
 */
#include "latency/latency_context.hpp"

#include <vector>

#include "lib/registry_reader.hpp"

namespace quorvel::latency {
namespace {

constexpr std::uint64_t kDedicatedGpuMemory = 512ull * 1024 * 1024;

}  // namespace

Json to_json(const LatencyContext& context) {
  Json out = Json::object();
  out["monitor"] = context.monitor;
  out["refreshHz"] = context.refreshHz;
  out["vrr"] = context.vrr;
  out["gpuVendor"] = context.gpuVendor;
  return out;
}

const DisplayInfo* choose_display(std::span<const DisplayInfo> displays) {
  const DisplayInfo* chosen = nullptr;
  for (const DisplayInfo& display : displays) {
    // On equal rates a later display wins unless it would push out a primary one: with 144 Hz
    // primary followed by 144 Hz secondary, the primary stays.
    if (chosen == nullptr || display.currentHz > chosen->currentHz ||
        (display.currentHz == chosen->currentHz && (display.primary || !chosen->primary))) {
      chosen = &display;
    }
  }
  return chosen;
}

const GpuInfo* choose_gpu(std::span<const GpuInfo> gpus) {
  for (const GpuInfo& gpu : gpus) {
    // The first match in list order wins, not the one with the most memory.
    if (gpu.dedicatedMemory >= kDedicatedGpuMemory) return &gpu;
  }
  return gpus.empty() ? nullptr : &gpus.front();
}

std::optional<std::string> monitor_edid_key(std::string_view interface_name) {
  const std::size_t start = interface_name.find("\\\\?\\");
  if (start == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::string_view rest = interface_name.substr(start);
  for (std::size_t cut = rest.find('#');; cut = rest.find('#')) {
    pieces.push_back(rest.substr(0, cut));
    // The last piece has no "#" after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (pieces.size() < 3) return std::nullopt;
  // Example: "\\?\DISPLAY#ABC1234#5&1&0#{...}" gives a key ending in "DISPLAY\ABC1234\5&1&0\Device
  // Parameters".
  return "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\" + std::string(pieces[1]) + "\\" + std::string(pieces[2]) +
         "\\Device Parameters";
}

VrrSupport display_vrr(platform::Machine& machine, std::string_view device) {
  const auto monitor =
      machine.displays().enum_display_device(device, 0, platform::disp::EDD_GET_DEVICE_INTERFACE_NAME);
  if (!monitor) return VrrSupport::unknown;
  const auto key = monitor_edid_key(monitor->device_id);
  if (!key) return VrrSupport::unknown;
  const auto edid = read_registry_value(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE, *key, "EDID");
  if (!edid || !edid->is_binary()) return VrrSupport::unknown;
  const auto& bytes = std::get<std::vector<std::uint8_t>>(edid->value);
  if (bytes.size() < 128) return VrrSupport::unknown;
  return classify_edid(bytes);
}

LatencyContext read_latency_context(platform::Machine& machine) {
  LatencyContext context;
  // Both lists stay alive until the return because the chosen pointers refer into them; the
  // context takes its own copies of the texts.
  const std::vector<DisplayInfo> displays = list_displays(machine.displays());
  const std::vector<GpuInfo> gpus = list_gpu_adapters(machine.graphics());
  if (const DisplayInfo* display = choose_display(displays)) {
    context.monitor = display->name;
    context.refreshHz = display->currentHz;
    context.vrr = std::string(vrr_text(display_vrr(machine, display->device)));
  }
  // "Outro" is the probe's name for any other maker and leaves the vendor empty.
  if (const GpuInfo* gpu = choose_gpu(gpus); gpu != nullptr && gpu->vendor != "Outro") context.gpuVendor = gpu->vendor;
  return context;
}

}  // namespace quorvel::latency
