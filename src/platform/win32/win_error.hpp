#pragma once

// Windows failures as the seam reports them: the code and the system's own message for it.

#include <cstdint>

#include "platform/os_error.hpp"

namespace quorvel::platform::win32 {

// The error code with the system's message for it (FormatMessageW, in the user's language,
// line break included); a code the system has no message for gets a generic one.
[[nodiscard]] OsError os_error(std::uint32_t code);
// The calling thread's last error (GetLastError), read at once.
[[nodiscard]] OsError last_error();
// A failure whose message lives in a module of its own (PDH's statuses in pdh.dll), the system's
// table tried after it. `module` is an HMODULE.
[[nodiscard]] OsError module_error(void* module, std::uint32_t code);
// An NTSTATUS failure as the Windows error it maps to (RtlNtStatusToDosError).
[[nodiscard]] OsError nt_error(NtStatus status);

[[nodiscard]] inline tl::unexpected<OsError> fail_last() { return os_fail(last_error()); }
[[nodiscard]] inline tl::unexpected<OsError> fail_code(std::uint32_t code) { return os_fail(os_error(code)); }

}  // namespace quorvel::platform::win32
