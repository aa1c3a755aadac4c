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
//
// The user's logon carries the groups the user was a member of when it signed in: those of the
// machine file when the state folder was made, and after `relogon` (signing out and in again)
// the current ones. A membership added since then is in the group (Get-LocalGroupMember lists
// it) but not yet in the logon (whoami /groups does not show it).
//
// whoami.exe answers "/user" and "/groups" with "/fo csv" and "/nh" (and without them, in its
// table form): the machine's computer name and user, lower case, and the logon's groups.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/sim_tools.hpp"
#include "platform/tools.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

class SimMachine;

class SimLocalGroups {
 public:
  explicit SimLocalGroups(SimMachine& machine) : machine_(machine) {}

  // The member SIDs of a group, none when there is no such group.
  [[nodiscard]] std::optional<std::vector<std::string>> members(std::string_view group_sid);

  // The local groups (by SID) the user's current logon carries.
  [[nodiscard]] std::vector<std::string> logon_groups();

  // The user signs out and in again: the logon carries the user's groups as they are now.
  void relogon();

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

// The emulator of "try { (Get-LocalGroupMember -SID '<group>' -ErrorAction Stop | ForEach-Object
// { $_.SID.Value }) -contains '<sid>' } catch { $false }": "True" or "False".
[[nodiscard]] std::optional<ToolOutput> group_member_script(SimMachine& machine, std::string_view script);

// whoami.exe.
[[nodiscard]] ToolOutput run_whoami_emulator(const ProgramCall& call);

}  // namespace quorvel::platform::sim
