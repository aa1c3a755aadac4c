#pragma once

// The running processes: this one, and (as the features that use them need it) the others.
// Safe from several threads.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform {

class Processes {
 public:
  virtual ~Processes() = default;

  // GetCurrentProcessId.
  virtual std::uint32_t current_pid() = 0;

  // The full path of this process's executable (GetModuleFileNameW).
  virtual OsResult<std::string> current_exe() = 0;

  // This process's arguments after the program name, as the command line was split.
  virtual std::vector<std::string> command_line() = 0;
};

}  // namespace quorvel::platform
