/*
 * Walks the adapters and asks each one that passes the filter whether Direct3D 12 offers a GPU
 * upload heap on it. Each question gets its own device, held only while it is asked, and a failed
 * step gives unknown and not inactive. The caller's build number decides whether any device is
 * created at all.
 */
#include "hardware/rebar_probe.hpp"

#include <array>
#include <cstring>

#include "hardware/gpu_probe.hpp"

namespace quorvel {
namespace {

namespace gfx = platform::gfx;

// 512 << 20 is 536,870,912 bytes; an adapter with exactly that much is kept.
constexpr std::uint64_t kMinimumMemory = 512ull << 20;

RebarState query_state(platform::Graphics& graphics, platform::DxgiAdapter& adapter) {
  auto device = graphics.d3d12_create_device(adapter, gfx::D3D_FEATURE_LEVEL_11_0);
  if (!device || !*device) return RebarState::unknown;
  std::array<std::uint8_t, gfx::D3D12_OPTIONS16_SIZE> options{};
  if (!(*device)->check_feature_support(gfx::D3D12_FEATURE_D3D12_OPTIONS16, options)) return RebarState::unknown;
  std::uint32_t upload_heap = 0;
  // The answer is a 32-bit BOOL inside a raw byte buffer, so it is copied out, and any value other
  // than 0 means yes.
  std::memcpy(&upload_heap, options.data() + gfx::D3D12_OPTIONS16_GPU_UPLOAD_HEAP_OFFSET, sizeof upload_heap);
  return upload_heap != 0 ? RebarState::active : RebarState::inactive;
}

}  // namespace

std::vector<RebarStatus> rebar_states(platform::Graphics& graphics, std::uint32_t build) {
  std::vector<RebarStatus> out;
  auto factory = graphics.create_dxgi_factory1();
  if (!factory) return out;
  for (std::uint32_t index = 0;; ++index) {
    auto adapter = (*factory)->enum_adapters1(index);
    if (!adapter || !*adapter) break;
    const auto desc = (*adapter)->get_desc1();
    if (!desc || is_software_adapter(*desc) || desc->dedicated_video_memory < kMinimumMemory) continue;
    RebarStatus status;
    status.name = desc->description;
    status.vendor = gpu_vendor_name(desc->vendor_id);
    status.state = build >= kUploadHeapBuild ? query_state(graphics, **adapter) : RebarState::unknown;
    out.push_back(std::move(status));
  }
  return out;
}

}  // namespace quorvel
