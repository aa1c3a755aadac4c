// Not built yet on Windows: every call answers ERROR_CALL_NOT_IMPLEMENTED.

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

class WinTools final : public Tools {
 public:
  OsResult<ToolOutput> run(const Command&, OutputMode) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<ToolOutput> run_with_timeout(const Command&, std::chrono::milliseconds) override {
    return fail_code(ERROR_CALL_NOT_IMPLEMENTED);
  }
  OsResult<std::unique_ptr<ToolProcess>> spawn(const Command&) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
};

}  // namespace

std::unique_ptr<Tools> make_tools() { return std::make_unique<WinTools>(); }

}  // namespace quorvel::platform::win32
