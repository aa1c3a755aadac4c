#pragma once

// GPU adapters: DXGI enumeration and the kernel-mode thunks (D3DKMT) that report scheduling
// capabilities and sensor readings. Releasing a DXGI object is destroying it. Texts come back
// as UTF-8, decoded from the system's UTF-16 up to the first NUL with unpaired surrogates
// replaced. All calls are safe from several threads; one object is used by one thread at a
// time.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/os_error.hpp"

namespace quorvel::platform {

namespace gfx {
// DXGI_ADAPTER_DESC1 Flags.
inline constexpr std::uint32_t DXGI_ADAPTER_FLAG_REMOTE = 0x1;
inline constexpr std::uint32_t DXGI_ADAPTER_FLAG_SOFTWARE = 0x2;
// Microsoft's PCI vendor id: the Basic Render Driver and other software adapters bear it.
inline constexpr std::uint32_t VENDOR_MICROSOFT = 0x1414;
// HRESULTs.
inline constexpr std::uint32_t DXGI_ERROR_NOT_FOUND = 0x887A0002;
inline constexpr std::uint32_t E_FAIL = 0x80004005;
inline constexpr std::uint32_t E_INVALIDARG = 0x80070057;
inline constexpr std::uint32_t DXGI_ERROR_UNSUPPORTED = 0x887A0004;
// D3DKMTQueryAdapterInfo types and their records.
inline constexpr std::uint32_t KMTQAITYPE_ADAPTERPERFDATA = 62;  // D3DKMT_ADAPTER_PERFDATA, 64 bytes
inline constexpr std::uint32_t KMTQAITYPE_WDDM_2_7_CAPS = 70;    // D3DKMT_WDDM_2_7_CAPS, 4 bytes
inline constexpr std::size_t ADAPTER_PERFDATA_SIZE = 64;
inline constexpr std::size_t ADAPTER_PERFDATA_TEMPERATURE_OFFSET = 56;  // ULONG, tenths of a degree Celsius
inline constexpr std::size_t ADAPTER_PERFDATA_FAN_RPM_OFFSET = 48;      // ULONG
inline constexpr std::size_t ADAPTER_PERFDATA_POWER_OFFSET = 52;        // ULONG, tenths of a percent of TDP
inline constexpr std::size_t WDDM_2_7_CAPS_SIZE = 4;
inline constexpr std::uint32_t WDDM_2_7_CAPS_HWSCH_SUPPORTED = 0x1;
inline constexpr std::uint32_t WDDM_2_7_CAPS_HWSCH_ENABLED = 0x2;
inline constexpr std::uint32_t WDDM_2_7_CAPS_HWSCH_ENABLED_BY_DEFAULT = 0x4;
// Direct3D 12: the lowest feature level a device is asked for, and the options record whose
// second BOOL says the GPU upload heap (the CPU writing straight into video memory, which needs
// Resizable BAR in effect) is supported.
inline constexpr std::uint32_t D3D_FEATURE_LEVEL_11_0 = 0xB000;
inline constexpr std::uint32_t D3D12_FEATURE_D3D12_OPTIONS16 = 45;
inline constexpr std::size_t D3D12_OPTIONS16_SIZE = 8;
inline constexpr std::size_t D3D12_OPTIONS16_GPU_UPLOAD_HEAP_OFFSET = 4;  // BOOL GPUUploadHeapSupported
}  // namespace gfx

// LUID: names one adapter until the next restart.
struct Luid {
  std::uint32_t low_part = 0;
  std::int32_t high_part = 0;
  bool operator==(const Luid&) const = default;
};

// DXGI_ADAPTER_DESC1.
struct AdapterDesc {
  std::string description;  // at most 128 UTF-16 units
  std::uint32_t vendor_id = 0;
  std::uint32_t device_id = 0;
  std::uint32_t sub_sys_id = 0;
  std::uint32_t revision = 0;
  std::uint64_t dedicated_video_memory = 0;
  std::uint64_t dedicated_system_memory = 0;
  std::uint64_t shared_system_memory = 0;
  Luid adapter_luid;
  std::uint32_t flags = 0;  // gfx::DXGI_ADAPTER_FLAG_*
};

// DXGI_OUTPUT_DESC, as far as the program reads it.
struct OutputDesc {
  std::string device_name;  // "\\.\DISPLAY1": the output's display device
  bool attached_to_desktop = false;
};

// IDXGIAdapter1.
class DxgiAdapter {
 public:
  virtual ~DxgiAdapter() = default;
  // GetDesc1. Fails with the call's HRESULT as the code.
  virtual OsResult<AdapterDesc> get_desc1() = 0;
  // EnumOutputs(index) followed by GetDesc: the monitors the adapter drives.
  // DXGI_ERROR_NOT_FOUND past the last output.
  virtual OsResult<OutputDesc> enum_outputs(std::uint32_t index) = 0;
};

// IDXGIFactory1.
class DxgiFactory {
 public:
  virtual ~DxgiFactory() = default;
  // EnumAdapters1(index): the adapters in DXGI's order (the one driving the primary display
  // first; software adapters included). DXGI_ERROR_NOT_FOUND past the last adapter.
  virtual OsResult<std::unique_ptr<DxgiAdapter>> enum_adapters1(std::uint32_t index) = 0;
};

// ID3D12Device, as far as the program asks it. Releasing it is destroying it.
class D3d12Device {
 public:
  virtual ~D3d12Device() = default;
  // CheckFeatureSupport(feature, data): fills `data`, whose size must be the feature's record
  // size. Fails with the call's HRESULT (E_INVALIDARG for a feature this runtime does not know).
  virtual OsStatus check_feature_support(std::uint32_t feature, std::span<std::uint8_t> data) = 0;
};

// A kernel-mode adapter handle (D3DKMT_HANDLE).
using KmtHandle = std::uint32_t;

struct KmtOpen {
  NtStatus status = STATUS_SUCCESS;
  KmtHandle adapter = 0;  // valid only when status is not negative
};

class Graphics {
 public:
  virtual ~Graphics() = default;

  // CreateDXGIFactory1 for IDXGIFactory1. Fails with the call's HRESULT as the code.
  virtual OsResult<std::unique_ptr<DxgiFactory>> create_dxgi_factory1() = 0;

  // D3D12CreateDevice on the adapter for ID3D12Device, at the lowest feature level given
  // (gfx::D3D_FEATURE_LEVEL_*). Fails with the call's HRESULT (DXGI_ERROR_UNSUPPORTED for an
  // adapter that cannot reach the level).
  virtual OsResult<std::unique_ptr<D3d12Device>> d3d12_create_device(DxgiAdapter& adapter,
                                                                    std::uint32_t minimum_feature_level) = 0;

  // D3DKMTOpenAdapterFromLuid. A handle that was opened must be closed with
  // d3dkmt_close_adapter.
  virtual KmtOpen d3dkmt_open_adapter_from_luid(Luid luid) = 0;

  // D3DKMTQueryAdapterInfo(adapter, type, data): fills `data`, whose size must be the size
  // of the type's record (gfx::KMTQAITYPE_*), and answers the status; a negative status
  // leaves `data` as it was.
  virtual NtStatus d3dkmt_query_adapter_info(KmtHandle adapter, std::uint32_t type, std::span<std::uint8_t> data) = 0;

  // D3DKMTCloseAdapter.
  virtual NtStatus d3dkmt_close_adapter(KmtHandle adapter) = 0;
};

}  // namespace quorvel::platform
