#pragma once

#include <string>
#include <vector>

#include "platform/processes.hpp"

namespace quorvel::platform::sim {

// This process as the simulated PC sees it: the real process id, the executable's Windows
// path from the machine file, and the real arguments.
class SimProcesses final : public Processes {
 public:
  SimProcesses(std::string exe, std::vector<std::string> args);

  std::uint32_t current_pid() override;
  OsResult<std::string> current_exe() override;
  std::vector<std::string> command_line() override;

 private:
  std::string exe_;
  std::vector<std::string> args_;
};

}  // namespace quorvel::platform::sim
