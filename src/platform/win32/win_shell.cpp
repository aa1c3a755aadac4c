// Not built yet on Windows: every call answers ERROR_CALL_NOT_IMPLEMENTED.

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

class WinShell final : public Shell {
 public:
  OsStatus open(std::string_view) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  bool is_admin() override { return false; }
  OsResult<std::optional<std::uint32_t>> run_as_admin(std::string_view, std::string_view) override {
    return fail_code(ERROR_CALL_NOT_IMPLEMENTED);
  }
  OsStatus restrict_library_loading() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsStatus start_installer(std::string_view, std::string_view) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
};

}  // namespace

std::unique_ptr<Shell> make_shell() { return std::make_unique<WinShell>(); }

}  // namespace quorvel::platform::win32
