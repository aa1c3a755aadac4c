// Not built yet on Windows: every call answers ERROR_CALL_NOT_IMPLEMENTED.

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

class WinGraphics final : public Graphics {
 public:
  OsResult<std::unique_ptr<DxgiFactory>> create_dxgi_factory1() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::unique_ptr<D3d12Device>> d3d12_create_device(DxgiAdapter&, std::uint32_t) override {
    return fail_code(ERROR_CALL_NOT_IMPLEMENTED);
  }
  KmtOpen d3dkmt_open_adapter_from_luid(Luid) override { return {STATUS_NOT_SUPPORTED, 0}; }
  NtStatus d3dkmt_query_adapter_info(KmtHandle, std::uint32_t, std::span<std::uint8_t>) override { return STATUS_NOT_SUPPORTED; }
  NtStatus d3dkmt_close_adapter(KmtHandle) override { return STATUS_NOT_SUPPORTED; }
};

}  // namespace

std::unique_ptr<Graphics> make_graphics() { return std::make_unique<WinGraphics>(); }

}  // namespace quorvel::platform::win32
