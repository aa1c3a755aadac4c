#pragma once

// The power plans of the simulated PC and powercfg.exe, which reads and changes them.
//
// State: "power.json" in the state folder, made on first use from the machine file's
//   "power": {
//     "plans": [{"guid", "name", "description"?, "values"?: {"<setting guid>": {"ac": n, "dc": n}}}],
//     "active": "<guid>",            (default: the first plan)
//     "changes_need_admin": false    (true: every change answers access denied without rights)
//   }
// Without "plans" the PC has Balanced (active) and High performance, named in the machine's
// language. Settings not given take Windows' defaults. The settings the PC knows: processor
// power management (minimum and maximum processor state, boost mode, idle disable) and the
// wireless adapter's power saving mode.
//
// powercfg answers /list, /getactivescheme, /duplicatescheme, /changename, /setactive,
// /delete, /setacvalueindex, /setdcvalueindex and /query (/qh) as Windows does, in the
// machine's language, lines ending in CR LF; its errors go to standard output with exit code 1.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/tools.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

class SimMachine;
struct ProgramCall;

struct SimPowerPlan {
  std::string guid;  // lower case
  std::string name;
  std::string description;
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> values;  // setting guid -> (AC, DC)
};

struct SimPowerState {
  std::string active;
  std::vector<SimPowerPlan> plans;
};

// A view of the PC's power plans, for tests and developer tools.
class SimPower {
 public:
  explicit SimPower(SimMachine& machine) : machine_(machine) {}

  [[nodiscard]] SimPowerState state();
  // The (AC, DC) index of one setting of a plan; none for an unknown plan or setting.
  [[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> value(const std::string& plan_guid,
                                                                            const std::string& setting_guid);

 private:
  SimMachine& machine_;
};

// The plans a machine file starts with (MachineFileError for any defect of its "power").
[[nodiscard]] SimPowerState power_state_from_machine(const nlohmann::json& machine);

// The emulated powercfg.exe.
[[nodiscard]] ToolOutput run_powercfg_emulator(const ProgramCall& call);

}  // namespace quorvel::platform::sim
