#pragma once

// The simulated PC's graphics adapters, as DXGI lists them and the kernel-mode thunks
// describe them. The machine file describes them ("gpus", "dxgi_fails", see
// machines/README.md); like Windows, DXGI lists Microsoft's Basic Render Driver last.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/graphics.hpp"
#include "platform/sim/sim_values.hpp"

namespace quorvel::platform::sim {

class SimGraphics final : public Graphics {
 public:
  // Throws std::runtime_error for a section that does not describe adapters.
  SimGraphics(Clock& clock, const nlohmann::json& machine);

  OsResult<std::unique_ptr<DxgiFactory>> create_dxgi_factory1() override;
  OsResult<std::unique_ptr<D3d12Device>> d3d12_create_device(DxgiAdapter& adapter,
                                                            std::uint32_t minimum_feature_level) override;
  KmtOpen d3dkmt_open_adapter_from_luid(Luid luid) override;
  NtStatus d3dkmt_query_adapter_info(KmtHandle adapter, std::uint32_t type, std::span<std::uint8_t> data) override;
  NtStatus d3dkmt_close_adapter(KmtHandle adapter) override;

  // Kernel-mode handles opened and not yet closed.
  [[nodiscard]] std::size_t open_kmt_handles();

  struct Adapter {
    AdapterDesc desc;
    bool desc_fails = false;
    std::vector<std::string> outputs;
    bool kmt_open_fails = false;
    bool caps_query_fails = false;
    bool perf_query_fails = false;
    bool hags_supported = false;
    bool hags_enabled = false;
    std::optional<Wave> temperature_c;
    std::optional<Wave> fan_rpm;
    // Resizable BAR in effect: Direct3D 12 offers the GPU upload heap (on a Windows build that
    // knows the feature) and nvidia-smi reports a BAR1 aperture as large as the memory.
    bool rebar = false;
    std::optional<std::uint32_t> d3d12_failure;  // D3D12CreateDevice's HRESULT
    bool options16_unknown = false;              // a runtime without D3D12_OPTIONS16
  };

  // The adapters in DXGI's order, the Basic Render Driver last.
  [[nodiscard]] const std::vector<Adapter>& adapters() const { return adapters_; }

 private:
  Clock& clock_;
  std::optional<std::uint32_t> dxgi_failure_;
  std::vector<Adapter> adapters_;
  std::mutex mutex_;
  std::map<KmtHandle, std::size_t> handles_;  // to the adapter's index
  KmtHandle next_handle_ = 0x40000000;
};

}  // namespace quorvel::platform::sim
