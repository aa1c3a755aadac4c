#include "platform/sim/sim_local_groups.hpp"

#include <algorithm>
#include <regex>

#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_machine.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

constexpr const char* kDocument = "local-groups.json";
constexpr const char* kDefaultUserSid = "S-1-5-21-3623811015-3361044348-30300820-1001";

json load(SimMachine& machine) {
  if (const auto text = machine.state().read(kDocument)) return json::parse(*text);
  return initial_local_groups_document(machine.machine());
}

const std::regex& script_pattern() {
  static const std::regex pattern(
      R"(^try \{ Add-LocalGroupMember -SID '([^']*)' -Member '([^']*)' -ErrorAction Stop \} )"
      R"(catch \{ if \(\$_\.FullyQualifiedErrorId -notlike '\*MemberExists\*'\) \{ exit 1 \} \}$)");
  return pattern;
}

}  // namespace

std::string sim_user_sid(const SimMachine& machine) { return user_sid_of(machine.machine()); }

std::string user_sid_of(const json& machine) { return field_string(section(machine, "user"), "sid", kDefaultUserSid, "user"); }

json initial_local_groups_document(const json& machine) {
  const std::string user = user_sid_of(machine);
  json groups = {{"S-1-5-32-544", json::array()},
                 {"S-1-5-32-545", json::array({user})},
                 {"S-1-5-32-558", json::array()},
                 {"S-1-5-32-559", json::array()}};
  if (field_bool(section(machine, "user"), "admin", false, "user")) groups["S-1-5-32-544"].push_back(user);
  for (const auto& [group, members] : section(machine, "local_groups").items()) {
    for (const std::string& m : as_strings(members, "local_groups." + group)) {
      json& list = groups[group];
      if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
    }
  }
  json accounts = json::array({user});
  for (const std::string& a : as_strings(list_section(machine, "accounts"), "accounts")) accounts.push_back(a);
  return {{"accounts", accounts}, {"groups", groups}};
}

std::optional<std::vector<std::string>> SimLocalGroups::members(std::string_view group_sid) {
  auto guard = machine_.state().lock();
  const json doc = load(machine_);
  const auto it = doc.at("groups").find(std::string(group_sid));
  if (it == doc.at("groups").end()) return std::nullopt;
  return it->get<std::vector<std::string>>();
}

std::optional<ToolOutput> local_group_script(SimMachine& machine, std::string_view script) {
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(script.begin(), script.end(), match, script_pattern())) return std::nullopt;
  // Every failure other than MemberExists is caught by the script and ends it with exit 1;
  // nothing is printed.
  const ToolOutput refused{1, "", ""};
  if (!machine.is_admin()) return refused;
  auto guard = machine.state().lock();
  json doc = load(machine);
  const std::string group = match[1].str();
  const std::string member = match[2].str();
  const auto it = doc.at("groups").find(group);
  if (it == doc.at("groups").end()) return refused;
  const json& accounts = doc.at("accounts");
  if (std::find(accounts.begin(), accounts.end(), member) == accounts.end()) return refused;
  if (std::find(it->begin(), it->end(), member) != it->end()) return ToolOutput{0, "", ""};  // MemberExists, caught
  it->push_back(member);
  machine.state().write(kDocument, doc.dump(1));
  return ToolOutput{0, "", ""};
}

}  // namespace quorvel::platform::sim
