#pragma once

// System Restore on the simulated PC, and the Checkpoint-Computer script that creates a
// restore point.
//
// State: "system-restore.json", made on first use from the machine file's
//   "system_restore": {"enabled": true, "points": [{"description", "type"?, "age_hours"}]}
// (ages counted from that first use). Checkpoint-Computer needs administrator rights; it
// fails with HRESULT 0x80070422 while System Restore is off, and with the 1440-minute
// warning (turned into an error by -WarningAction Stop) while a point younger than 24 hours
// exists; otherwise it records the point and prints nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tools.hpp"

namespace quorvel::platform::sim {

class SimMachine;

struct SimRestorePoint {
  std::string description;
  std::string type;
  std::int64_t created_ms = 0;  // Unix milliseconds
};

class SimSystemRestore {
 public:
  explicit SimSystemRestore(SimMachine& machine) : machine_(machine) {}

  [[nodiscard]] bool enabled();
  [[nodiscard]] std::vector<SimRestorePoint> points();
  void set_enabled(bool enabled);

 private:
  SimMachine& machine_;
};

// The emulator of "[Console]::OutputEncoding=[Text.Encoding]::UTF8; $ErrorActionPreference='Stop';
// Checkpoint-Computer -Description '...' -RestorePointType '...' -WarningAction Stop".
[[nodiscard]] std::optional<ToolOutput> restore_point_script(SimMachine& machine, std::string_view script);

// The first "system-restore.json" of a machine file, its points dated back from `now_ms`
// (MachineFileError for any defect of its section).
[[nodiscard]] nlohmann::json initial_restore_document(const nlohmann::json& machine, std::int64_t now_ms);

}  // namespace quorvel::platform::sim
