// Not built yet on Windows: every call answers ERROR_CALL_NOT_IMPLEMENTED.

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

class WinProcesses final : public Processes {
 public:
  std::uint32_t current_pid() override { return GetCurrentProcessId(); }
  OsResult<std::string> current_exe() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  std::vector<std::string> command_line() override { return {}; }
  OsResult<std::vector<ProcessSnapshotEntry>> snapshot() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::unique_ptr<ProcessHandle>> open(std::uint32_t, std::uint32_t) override {
    return fail_code(ERROR_CALL_NOT_IMPLEMENTED);
  }
};

}  // namespace

std::unique_ptr<Processes> make_processes() { return std::make_unique<WinProcesses>(); }

}  // namespace quorvel::platform::win32
