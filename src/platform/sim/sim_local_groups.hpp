#pragma once

// The local groups of the simulated PC and the Add-LocalGroupMember script.
//
// Accounts: the machine file's "user": {"sid"} (default S-1-5-21-3623811015-3361044348-30300820-1001)
// and "accounts": ["<sid>", ...]. Groups (by well-known SID): Administrators (S-1-5-32-544,
// the user when "admin"), Users (S-1-5-32-545, the user), Performance Monitor Users
// (S-1-5-32-558) and Performance Log Users (S-1-5-32-559), with members added by the machine
// file's "local_groups": {"<group sid>": ["<member sid>", ...]}. State: "local-groups.json",
// made on first use. Add-LocalGroupMember needs administrator rights, a group and an account
// that exist, and fails with MemberExists for a member already in the group.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tools.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

class SimMachine;

class SimLocalGroups {
 public:
  explicit SimLocalGroups(SimMachine& machine) : machine_(machine) {}

  // The member SIDs of a group, none when there is no such group.
  [[nodiscard]] std::optional<std::vector<std::string>> members(std::string_view group_sid);

 private:
  SimMachine& machine_;
};

// The SID of the machine file's user.
[[nodiscard]] std::string sim_user_sid(const SimMachine& machine);
[[nodiscard]] std::string user_sid_of(const nlohmann::json& machine);

// The first "local-groups.json" of a machine file (MachineFileError for any defect of its
// sections).
[[nodiscard]] nlohmann::json initial_local_groups_document(const nlohmann::json& machine);

// The emulator of "try { Add-LocalGroupMember -SID '<group>' -Member '<sid>' -ErrorAction Stop }
// catch { if ($_.FullyQualifiedErrorId -notlike '*MemberExists*') { exit 1 } }".
[[nodiscard]] std::optional<ToolOutput> local_group_script(SimMachine& machine, std::string_view script);

}  // namespace quorvel::platform::sim
