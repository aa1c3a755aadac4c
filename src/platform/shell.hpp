#pragma once

// The Windows shell: opening things the way Explorer does, and administrator rights.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace quorvel::platform {

class Shell {
 public:
  virtual ~Shell() = default;

  // ShellExecuteW with the verb "open": a path, a web address, a settings page or a store's
  // launch address. Fails when the shell answers 32 or less.
  virtual OsStatus open(std::string_view target) = 0;

  // IsUserAnAdmin: whether this process runs with administrator rights.
  virtual bool is_admin() = 0;

  // ShellExecuteExW with the verb "runas" on this process's own executable, with the given
  // parameter text, then waits for that process to end without time-out and answers its exit
  // code. ERROR_CANCELLED when the user declines the elevation prompt.
  virtual OsResult<std::uint32_t> run_as_admin(std::string_view parameters) = 0;
};

}  // namespace quorvel::platform
