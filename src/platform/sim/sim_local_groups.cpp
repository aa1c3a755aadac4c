/*
 * Keeps the local groups as one JSON document in the state folder and answers two PowerShell
 * scripts and whoami from it. The document holds the accounts that exist, the members of each
 * group, and the groups the logon carries. Callers take the state folder's lock, read through
 * load, and save a change by writing the whole document back. Adding a member changes the group
 * but not the logon, and relogon recomputes the logon from the groups. The group rows of whoami
 * come from that logon and from whether this process has administrator rights.
 */
#include "platform/sim/sim_local_groups.hpp"

#include <algorithm>
#include <regex>

#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_language.hpp"
#include "platform/sim/sim_machine.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// Holds "accounts", "groups" and "logon". It reaches the disk when a member is added or the user
// logs on again; until then load rebuilds it from the machine file at each call.
constexpr const char* kDocument = "local-groups.json";
constexpr const char* kDefaultUserSid = "S-1-5-21-3623811015-3361044348-30300820-1001";

// The groups (by SID) that list the member, in the document's order.
json groups_of(const json& doc, const std::string& member) {
  // An array even when nothing matches: a user in no group gets an empty logon, where null would
  // fail the later conversion to a list of strings.
  json out = json::array();
  for (const auto& [group, members] : doc.at("groups").items()) {
    if (std::find(members.begin(), members.end(), member) != members.end()) out.push_back(group);
  }
  return out;
}

// The caller holds the state lock, and keeps it until its own write if it changes the result. The
// logon is taken from the groups before the caller edits them. For a new PC whose user is only in
// S-1-5-32-545, adding the user to S-1-5-32-558 therefore saves the new member together with a
// logon of S-1-5-32-545 alone.
json load(SimMachine& machine) {
  if (const auto text = machine.state().read(kDocument)) {
    json doc = json::parse(*text);
    // A folder made before logons were kept: the logon carries what the groups say now.
    if (!doc.contains("logon")) doc["logon"] = groups_of(doc, sim_user_sid(machine));
    return doc;
  }
  json doc = initial_local_groups_document(machine.machine());
  doc["logon"] = groups_of(doc, sim_user_sid(machine));
  return doc;
}

// Compiled once, on the first call. The script must match character for character apart from two
// quoted values: capture 1 is the group's SID and capture 2 the member's. Neither may contain a
// quote, so a value cannot run on into the rest of the script.
const std::regex& script_pattern() {
  static const std::regex pattern(
      R"(^try \{ Add-LocalGroupMember -SID '([^']*)' -Member '([^']*)' -ErrorAction Stop \} )"
      R"(catch \{ if \(\$_\.FullyQualifiedErrorId -notlike '\*MemberExists\*'\) \{ exit 1 \} \}$)");
  return pattern;
}

// Captures in the same order as script_pattern, group first, so both emulators read their matches
// alike.
const std::regex& member_pattern() {
  static const std::regex pattern(
      R"(^try \{ \(Get-LocalGroupMember -SID '([^']*)' -ErrorAction Stop \| ForEach-Object \{ \$_\.SID\.Value \}\) )"
      R"(-contains '([^']*)' \} catch \{ \$false \}$)");
  return pattern;
}

// One group of the logon's token as whoami lists it.
struct TokenGroup {
  Words name;
  Words type;
  std::string sid;
  // Both texts are empty for the integrity label rows.
  Words attributes;
};

constexpr Words kWellKnown{"Grupo bem conhecido", "Well-known group"};
constexpr Words kAlias{"Alias", "Alias"};
constexpr Words kLabel{"Rótulo", "Label"};
constexpr Words kEnabled{"Grupo obrigatório, Habilitado por padrão, Grupo habilitado",
                         "Mandatory group, Enabled by default, Enabled group"};
constexpr Words kDenyOnly{"Grupo usado apenas para negação", "Group used for deny only"};

// The rows for the local groups depend on the logon passed in, not on present membership, which
// keeps a new membership out of whoami until relogon. A logon of S-1-5-32-545 and S-1-5-32-558
// without administrator rights gives Everyone, the 558 row, the 545 row, seven more fixed rows and
// the medium label, in that order.
std::vector<TokenGroup> token_groups(SimMachine& machine, const std::vector<std::string>& logon) {
  const auto carries = [&logon](std::string_view sid) {
    return std::find(logon.begin(), logon.end(), sid) != logon.end();
  };
  std::vector<TokenGroup> out;
  out.push_back({{"Todos", "Everyone"}, kWellKnown, "S-1-1-0", kEnabled});
  if (carries("S-1-5-32-544")) {
    out.push_back({{"NT AUTHORITY\\Conta local e membro do grupo Administradores",
                    "NT AUTHORITY\\Local account and member of Administrators group"},
                   kWellKnown, "S-1-5-114", kDenyOnly});
    // The logon can carry Administrators while the process lacks the rights, for instance when
    // "local_groups" lists the user but "admin" is false. The row is then marked as usable for
    // denial alone.
    const bool elevated = machine.is_admin();
    out.push_back({{"BUILTIN\\Administradores", "BUILTIN\\Administrators"}, kAlias, "S-1-5-32-544",
                   elevated ? Words{"Grupo obrigatório, Habilitado por padrão, Grupo habilitado, Proprietário do grupo",
                                    "Mandatory group, Enabled by default, Enabled group, Group owner"}
                            : kDenyOnly});
  }
  if (carries("S-1-5-32-558")) {
    out.push_back({{"BUILTIN\\Usuários do Monitor de Desempenho", "BUILTIN\\Performance Monitor Users"}, kAlias,
                   "S-1-5-32-558", kEnabled});
  }
  if (carries("S-1-5-32-559")) {
    out.push_back({{"BUILTIN\\Usuários de log de desempenho", "BUILTIN\\Performance Log Users"}, kAlias,
                   "S-1-5-32-559", kEnabled});
  }
  if (carries("S-1-5-32-545")) {
    out.push_back({{"BUILTIN\\Usuários", "BUILTIN\\Users"}, kAlias, "S-1-5-32-545", kEnabled});
  }
  out.push_back({{"NT AUTHORITY\\INTERATIVO", "NT AUTHORITY\\INTERACTIVE"}, kWellKnown, "S-1-5-4", kEnabled});
  out.push_back({{"LOGON NO CONSOLE", "CONSOLE LOGON"}, kWellKnown, "S-1-2-1", kEnabled});
  out.push_back({{"NT AUTHORITY\\Usuários Autenticados", "NT AUTHORITY\\Authenticated Users"}, kWellKnown,
                 "S-1-5-11", kEnabled});
  out.push_back({{"NT AUTHORITY\\Esta organização", "NT AUTHORITY\\This Organization"}, kWellKnown, "S-1-5-15",
                 kEnabled});
  out.push_back({{"NT AUTHORITY\\Conta local", "NT AUTHORITY\\Local account"}, kWellKnown, "S-1-5-113", kEnabled});
  out.push_back({{"LOCAL", "LOCAL"}, kWellKnown, "S-1-2-0", kEnabled});
  out.push_back({{"NT AUTHORITY\\Autenticação NTLM", "NT AUTHORITY\\NTLM Authentication"}, kWellKnown,
                 "S-1-5-64-10", kEnabled});
  // The integrity label follows the rights of the process, not its groups: an elevated process
  // gets the high label even when its logon lacks S-1-5-32-544.
  if (machine.is_admin()) {
    out.push_back({{"Rótulo Obrigatório\\Nível Obrigatório Alto", "Mandatory Label\\High Mandatory Level"}, kLabel,
                   "S-1-16-12288", {"", ""}});
  } else {
    out.push_back({{"Rótulo Obrigatório\\Nível Obrigatório Médio", "Mandatory Label\\Medium Mandatory Level"},
                   kLabel, "S-1-16-8192", {"", ""}});
  }
  return out;
}

std::string csv_field(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Bytes outside A to Z pass through unchanged, so the UTF-8 bytes of an accented name stay intact.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string sim_user_sid(const SimMachine& machine) { return user_sid_of(machine.machine()); }

// Works on the bare JSON, so the first document can be built without a SimMachine.
std::string user_sid_of(const json& machine) { return field_string(section(machine, "user"), "sid", kDefaultUserSid, "user"); }

// Builds the accounts and groups and leaves "logon" to load. The user is in Users whatever the
// machine file says; "local_groups" can add members but takes none away.
json initial_local_groups_document(const json& machine) {
  const std::string user = user_sid_of(machine);
  json groups = {{"S-1-5-32-544", json::array()},
                 {"S-1-5-32-545", json::array({user})},
                 {"S-1-5-32-558", json::array()},
                 {"S-1-5-32-559", json::array()}};
  if (field_bool(section(machine, "user"), "admin", false, "user")) groups["S-1-5-32-544"].push_back(user);
  for (const auto& [group, members] : section(machine, "local_groups").items()) {
    for (const std::string& m : as_strings(members, "local_groups." + group)) {
      // The index operator makes an entry for a group outside the four above, and push_back turns
      // it into a list. The search keeps a member single: an "admin" user also listed under
      // S-1-5-32-544 appears there once.
      json& list = groups[group];
      if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
    }
  }
  // The user counts as an account without being listed. Members named in "local_groups" are not
  // added here; they need their own entry in "accounts" to pass the add script's account check.
  json accounts = json::array({user});
  for (const std::string& a : as_strings(list_section(machine, "accounts"), "accounts")) accounts.push_back(a);
  return {{"accounts", accounts}, {"groups", groups}};
}

// Tells what the group holds now, whatever the logon says. A group without members gives an empty
// list, which is distinct from nullopt.
std::optional<std::vector<std::string>> SimLocalGroups::members(std::string_view group_sid) {
  auto guard = machine_.state().lock();
  const json doc = load(machine_);
  const auto it = doc.at("groups").find(std::string(group_sid));
  if (it == doc.at("groups").end()) return std::nullopt;
  return it->get<std::vector<std::string>>();
}

std::vector<std::string> SimLocalGroups::logon_groups() {
  auto guard = machine_.state().lock();
  return load(machine_).at("logon").get<std::vector<std::string>>();
}

// The lock spans load and write, so a member added by another holder of the lock cannot fall
// between them and be overwritten.
void SimLocalGroups::relogon() {
  auto guard = machine_.state().lock();
  json doc = load(machine_);
  doc["logon"] = groups_of(doc, sim_user_sid(machine_));
  machine_.state().write(kDocument, doc.dump(1));
}

// Nullopt means that the text is not this script, which is different from an answer of False. The
// question goes to the group and not to the logon, so it is True straight after the add script
// succeeds, and it needs no administrator rights.
std::optional<ToolOutput> group_member_script(SimMachine& machine, std::string_view script) {
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(script.begin(), script.end(), match, member_pattern())) return std::nullopt;
  const auto members = SimLocalGroups(machine).members(match[1].str());
  // A group that does not exist throws inside the try; the catch prints False.
  const bool member =
      members && std::find(members->begin(), members->end(), match[2].str()) != members->end();
  return ToolOutput{0, member ? "True\r\n" : "False\r\n", ""};
}

// The arguments are read to the end before anything is printed, so a bad one gives its error and
// exit code 1 with no partial listing. With both sections asked for, the user comes before the
// groups, in whatever order the arguments stood.
ToolOutput run_whoami_emulator(const ProgramCall& call) {
  SimMachine& machine = call.machine;
  const bool english = speaks_english(machine.machine());
  bool user = false;
  bool groups = false;
  bool csv = false;
  bool header = true;
  const auto& args = call.command.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string a = lower_ascii(args[i]);
    if (a == "/user") {
      user = true;
    } else if (a == "/groups") {
      groups = true;
    } else if (a == "/nh") {
      header = false;
    } else if (a == "/fo" && i + 1 < args.size()) {
      // Steps over the value as well, or the loop would take it for an option of its own. The
      // value "list" is accepted and prints the same as the table form.
      const std::string format = lower_ascii(args[++i]);
      if (format == "csv") {
        csv = true;
      } else if (format != "table" && format != "list") {
        return ToolOutput{1, "", english ? "ERROR: Invalid value for '/FO' option.\r\n"
                                         : "ERRO: valor inválido para a opção '/FO'.\r\n"};
      }
    } else {
      // A final "/fo" with no value also ends here and is itself reported as the invalid argument.
      return ToolOutput{1, "", english ? "ERROR: Invalid argument/option - '" + args[i] + "'.\r\n"
                                       : "ERRO: argumento/opção inválido - '" + args[i] + "'.\r\n"};
    }
  }
  const std::string account = lower_ascii(machine.env().var("COMPUTERNAME").value_or("desktop")) + "\\" +
                              lower_ascii(machine.env().var("USERNAME").value_or("user"));
  // With no section asked for, the answer is the bare account name, and "/fo" and "/nh" make no
  // difference.
  if (!user && !groups) return ToolOutput{0, account + "\r\n", ""};
  std::string out;
  if (user) {
    if (csv) {
      if (header) out += english ? "\"User Name\",\"SID\"\r\n" : "\"Nome de usuário\",\"SID\"\r\n";
      out += csv_field(account) + "," + csv_field(sim_user_sid(machine)) + "\r\n";
    } else {
      out += (english ? "\r\nUSER INFORMATION\r\n----------------\r\n\r\n"
                      : "\r\nINFORMAÇÕES DE USUÁRIO\r\n----------------------\r\n\r\n");
      out += account + " " + sim_user_sid(machine) + "\r\n";
    }
  }
  if (groups) {
    const auto rows = token_groups(machine, SimLocalGroups(machine).logon_groups());
    if (csv) {
      if (header) {
        out += english ? "\"Group Name\",\"Type\",\"SID\",\"Attributes\"\r\n"
                       : "\"Nome do grupo\",\"Tipo\",\"SID\",\"Atributos\"\r\n";
      }
      for (const TokenGroup& g : rows) {
        out += csv_field(g.name.in(english)) + "," + csv_field(g.type.in(english)) + "," + csv_field(g.sid) + "," +
               csv_field(g.attributes.in(english)) + "\r\n";
      }
    } else {
      out += english ? "\r\nGROUP INFORMATION\r\n-----------------\r\n\r\n"
                     : "\r\nINFORMAÇÕES DE GRUPO\r\n--------------------\r\n\r\n";
      for (const TokenGroup& g : rows) {
        out += std::string(g.name.in(english)) + " " + std::string(g.type.in(english)) + " " + g.sid + " " +
               std::string(g.attributes.in(english)) + "\r\n";
      }
    }
  }
  return ToolOutput{0, out, ""};
}

// The checks run in the order rights, group, account, membership. For a member already in the
// group, a caller without administrator rights therefore gets exit 1 where an administrator gets
// 0.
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
  // Points into doc, so the push_back below edits the very document that is then written. The
  // "logon" part is left as it was.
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
