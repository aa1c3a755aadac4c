#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell.hpp"

namespace quorvel::platform::sim {

class SimMachine;

// Opening things on the simulated PC: nothing visible happens, every target opened is logged
// in the state folder ("shell-log.json") so tests and developers can see it. A path on a
// drive must exist; targets that start with an entry of the machine file's
// "shell": {"fail_open": [...]} fail as a missing association does.
class SimShell final : public Shell {
 public:
  SimShell(SimMachine& machine, nlohmann::json config);

  OsStatus open(std::string_view target) override;
  bool is_admin() override;
  OsResult<std::uint32_t> run_as_admin(std::string_view parameters) override;

  // Every target opened on this PC, oldest first, by any process.
  [[nodiscard]] std::vector<std::string> opened();

 private:
  SimMachine& machine_;
  nlohmann::json config_;
};

}  // namespace quorvel::platform::sim
