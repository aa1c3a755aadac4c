// GPU adapters: DXGI (dxgi.dll, on every Windows 10), Direct3D 12 (d3d12.dll, loaded when first
// asked so that a PC without it still starts) and the kernel-mode thunks of gdi32, whose
// structures no mingw-w64 header declares and which are loaded by name for the same reason.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <d3d12.h>
#include <dxgi1_6.h>

namespace quorvel::platform::win32 {
namespace {

// The status of a thunk this system does not have.
constexpr NtStatus kProcedureNotFound = static_cast<NtStatus>(0xC000007A);

// The documented layouts of the three D3DKMT records the program passes (D3DKMT_HANDLE is a UINT).
struct KmtOpenAdapterFromLuid {
  LUID AdapterLuid;
  UINT hAdapter;
};
// The caller's buffer travels by address, so the record itself stays small. On a 64-bit build it
// is 4 + 4 + 8 + 4 bytes and 4 of tail padding, 24 in all.
struct KmtQueryAdapterInfo {
  UINT hAdapter;
  UINT Type;  // KMTQUERYADAPTERINFOTYPE
  void* pPrivateDriverData;
  UINT PrivateDriverDataSize;
};
struct KmtCloseAdapter {
  UINT hAdapter;
};
// These records are handed to gdi32 as raw memory, so a changed or reordered field must stop the
// build here. The 24 holds only with 8-byte pointers, which makes this a 64-bit-only file.
static_assert(sizeof(KmtOpenAdapterFromLuid) == 12 && sizeof(KmtQueryAdapterInfo) == 24 && sizeof(KmtCloseAdapter) == 4);

using KmtOpenFn = LONG(APIENTRY*)(KmtOpenAdapterFromLuid*);
using KmtQueryFn = LONG(APIENTRY*)(const KmtQueryAdapterInfo*);
using KmtCloseFn = LONG(APIENTRY*)(const KmtCloseAdapter*);
using D3d12CreateDeviceFn = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);

// A function of a system DLL, or null when the DLL or the function is missing. The DLL stays
// loaded for the program's life.
template <class Fn>
Fn system_function(const wchar_t* dll, const char* name) {
  // The search flag limits the lookup to the system folder, so a DLL of the same name beside the
  // program is not picked up. The module handle is dropped without FreeLibrary because the
  // returned pointer must stay valid.
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Each pointer is looked up on its own and may be null while the others are not, so every thunk
// method tests the one it is about to call.
struct Kmt {
  KmtOpenFn open = system_function<KmtOpenFn>(L"gdi32.dll", "D3DKMTOpenAdapterFromLuid");
  KmtQueryFn query = system_function<KmtQueryFn>(L"gdi32.dll", "D3DKMTQueryAdapterInfo");
  KmtCloseFn close = system_function<KmtCloseFn>(L"gdi32.dll", "D3DKMTCloseAdapter");
};

// The lookups run on the first call only, and C++ makes that initialisation safe between threads.
// A function found missing then stays missing until the process ends.
const Kmt& kmt() {
  static const Kmt functions;
  return functions;
}

// Keeps all 32 bits of the HRESULT: E_INVALIDARG goes out as 0x80070057, not as the plain Win32
// code 87. Callers must compare with HRESULT values.
tl::unexpected<OsError> fail_hr(HRESULT hr) { return fail_code(static_cast<std::uint32_t>(hr)); }

// One reference to a COM object, released with it.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over the reference the caller already holds, without AddRef. The raw pointer must not be
  // released elsewhere afterwards.
  explicit ComRef(T* object) : object_(object) {}
  ~ComRef() {
    if (object_ != nullptr) object_->Release();
  }
  // A copy would call Release twice for a single reference.
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  // Lends the pointer without adding a reference: it is good only while this object lives.
  T* get() const { return object_; }
  T* operator->() const { return object_; }

 private:
  T* object_ = nullptr;
};

class WinDxgiAdapter final : public DxgiAdapter {
 public:
  explicit WinDxgiAdapter(IDXGIAdapter1* adapter) : adapter_(adapter) {}

  IDXGIAdapter1* get() const { return adapter_.get(); }

  OsResult<AdapterDesc> get_desc1() override {
    DXGI_ADAPTER_DESC1 d{};
    const HRESULT hr = adapter_->GetDesc1(&d);
    if (FAILED(hr)) return fail_hr(hr);
    AdapterDesc desc;
    desc.description = narrow_field(d.Description, std::size(d.Description));
    desc.vendor_id = d.VendorId;
    desc.device_id = d.DeviceId;
    desc.sub_sys_id = d.SubSysId;
    desc.revision = d.Revision;
    desc.dedicated_video_memory = d.DedicatedVideoMemory;
    desc.dedicated_system_memory = d.DedicatedSystemMemory;
    desc.shared_system_memory = d.SharedSystemMemory;
    // The same LUID opens the adapter through d3dkmt_open_adapter_from_luid, which is how a DXGI
    // adapter is matched with its kernel-mode handle.
    desc.adapter_luid = Luid{d.AdapterLuid.LowPart, d.AdapterLuid.HighPart};
    desc.flags = d.Flags;
    return desc;
  }

  // An index past the last output comes back as the error DXGI_ERROR_NOT_FOUND, so a caller
  // counting up from 0 must tell that end from a real failure.
  OsResult<OutputDesc> enum_outputs(std::uint32_t index) override {
    IDXGIOutput* raw = nullptr;
    const HRESULT hr = adapter_->EnumOutputs(index, &raw);
    if (FAILED(hr)) return fail_hr(hr);
    // Owned from here on, so the output is released on the failing path below as well as on
    // success.
    const ComRef<IDXGIOutput> output(raw);
    DXGI_OUTPUT_DESC d{};
    const HRESULT desc_hr = output->GetDesc(&d);
    if (FAILED(desc_hr)) return fail_hr(desc_hr);
    return OutputDesc{narrow_field(d.DeviceName, std::size(d.DeviceName)), d.AttachedToDesktop != FALSE};
  }

 private:
  ComRef<IDXGIAdapter1> adapter_;
};

class WinDxgiFactory final : public DxgiFactory {
 public:
  explicit WinDxgiFactory(IDXGIFactory1* factory) : factory_(factory) {}

  // Adapters are counted like outputs: DXGI_ERROR_NOT_FOUND marks the end of the list. The
  // returned object owns its own reference to the adapter.
  OsResult<std::unique_ptr<DxgiAdapter>> enum_adapters1(std::uint32_t index) override {
    IDXGIAdapter1* adapter = nullptr;
    const HRESULT hr = factory_->EnumAdapters1(index, &adapter);
    if (FAILED(hr)) return fail_hr(hr);
    return std::make_unique<WinDxgiAdapter>(adapter);
  }

 private:
  ComRef<IDXGIFactory1> factory_;
};

class WinD3d12Device final : public D3d12Device {
 public:
  explicit WinD3d12Device(ID3D12Device* device) : device_(device) {}

  // `data` is read as well as written: some features, the highest feature level for one, take
  // input fields that the caller must fill first. Its size must be exactly that of the feature's
  // structure, or Direct3D refuses the call.
  OsStatus check_feature_support(std::uint32_t feature, std::span<std::uint8_t> data) override {
    const HRESULT hr = device_->CheckFeatureSupport(static_cast<D3D12_FEATURE>(feature), data.data(),
                                                    static_cast<UINT>(data.size()));
    if (FAILED(hr)) return fail_hr(hr);
    return {};
  }

 private:
  ComRef<ID3D12Device> device_;
};

class WinGraphics final : public Graphics {
 public:
  OsResult<std::unique_ptr<DxgiFactory>> create_dxgi_factory1() override {
    IDXGIFactory1* factory = nullptr;
    const HRESULT hr = CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return fail_hr(hr);
    return std::make_unique<WinDxgiFactory>(factory);
  }

  OsResult<std::unique_ptr<D3d12Device>> d3d12_create_device(DxgiAdapter& adapter,
                                                            std::uint32_t minimum_feature_level) override {
    // Another implementation of the interface has no IDXGIAdapter1 to give, so it is refused
    // before d3d12.dll is even loaded.
    const auto* own = dynamic_cast<const WinDxgiAdapter*>(&adapter);
    if (own == nullptr) return fail_hr(E_INVALIDARG);
    // Looked up once, on the first call that gets this far; a null result is kept too, and later
    // calls fail the same way without trying the load again.
    static const auto create = system_function<D3d12CreateDeviceFn>(L"d3d12.dll", "D3D12CreateDevice");
    if (create == nullptr) return fail_hr(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    ID3D12Device* device = nullptr;
    const HRESULT hr = create(own->get(), static_cast<D3D_FEATURE_LEVEL>(minimum_feature_level), __uuidof(ID3D12Device),
                              reinterpret_cast<void**>(&device));
    if (FAILED(hr)) return fail_hr(hr);
    return std::make_unique<WinD3d12Device>(device);
  }

  KmtOpen d3dkmt_open_adapter_from_luid(Luid luid) override {
    if (kmt().open == nullptr) return KmtOpen{kProcedureNotFound, 0};
    KmtOpenAdapterFromLuid open{};
    open.AdapterLuid.LowPart = luid.low_part;
    open.AdapterLuid.HighPart = luid.high_part;
    const NtStatus status = kmt().open(&open);
    // A negative NTSTATUS is a failure, and the handle is then forced to 0. On success nothing
    // here owns the handle: the caller must pass it to d3dkmt_close_adapter.
    return KmtOpen{status, status < 0 ? 0 : open.hAdapter};
  }

  NtStatus d3dkmt_query_adapter_info(KmtHandle adapter, std::uint32_t type, std::span<std::uint8_t> data) override {
    if (kmt().query == nullptr) return kProcedureNotFound;
    // The driver fills a copy: a failed query may have written part of it, and the caller's
    // record must stay as it was then.
    std::vector<std::uint8_t> record(data.begin(), data.end());
    // The record is const, yet the driver writes through the pointer in it, into `record`. An
    // empty span is sent as a null pointer with size 0.
    const KmtQueryAdapterInfo query{adapter, type, record.empty() ? nullptr : record.data(),
                                    static_cast<UINT>(record.size())};
    const NtStatus status = kmt().query(&query);
    // The copy has the size of `data`, so it fits back exactly.
    if (status >= 0) std::copy(record.begin(), record.end(), data.begin());
    return status;
  }

  NtStatus d3dkmt_close_adapter(KmtHandle adapter) override {
    if (kmt().close == nullptr) return kProcedureNotFound;
    const KmtCloseAdapter close{adapter};
    return kmt().close(&close);
  }
};

}  // namespace

std::unique_ptr<Graphics> make_graphics() { return std::make_unique<WinGraphics>(); }

}  // namespace quorvel::platform::win32
