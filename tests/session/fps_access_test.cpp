/*
 * Follows a user's way to FPS measuring: the state worked out from the capture tool, administrator
 * rights and group membership, and the elevated request that makes the account a member. The first
 * tests can what whoami and PowerShell print, to cover odd and failing answers. The last two leave
 * the programs to the simulated PC, where enabling, the membership check and the logon's groups
 * share one state. Joining the group changes the account at once but the logon only after a new
 * sign-in, which is why relogon lies between setup and ready.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_local_groups.hpp"
#include "session/fps_access.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;

constexpr const char* kTool = "C:\\Program Files\\Quorvel\\presentmon.exe";
constexpr const char* kWhoami = "C:\\Windows\\System32\\whoami.exe";
constexpr const char* kPowerShell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
constexpr const char* kSid = "S-1-5-21-3623811015-3361044348-30300820-1001";
constexpr const char* kEnabled = "Medição de FPS liberada. Saia e entre de novo na sua conta do Windows (ou reinicie o PC) para concluir.";

// whoami's answers as a standard user's logon prints them.
std::string groups_output(bool with_log_users) {
  std::string out =
      "\"Todos\",\"Grupo bem conhecido\",\"S-1-1-0\",\"Grupo obrigatório, Habilitado por padrão, Grupo habilitado\"\r\n"
      "\"BUILTIN\\Usuários\",\"Alias\",\"S-1-5-32-545\",\"Grupo obrigatório, Habilitado por padrão, Grupo habilitado\"\r\n";
  // The two variants differ in this row alone. Its group name is translated by Windows, while the
  // SID S-1-5-32-559 is the same in every language.
  if (with_log_users) {
    out += "\"BUILTIN\\Usuários de log de desempenho\",\"Alias\",\"S-1-5-32-559\",\"Grupo obrigatório, Habilitado por "
           "padrão, Grupo habilitado\"\r\n";
  }
  return out + "\"NT AUTHORITY\\INTERATIVO\",\"Grupo bem conhecido\",\"S-1-5-4\",\"Grupo obrigatório\"\r\n";
}

// The SID is inserted as given, without checks or escaping, so that a row can also supply
// malformed text.
std::string user_output(const std::string& sid) { return "\"desktop-quorvel\\jogador\",\"" + sid + "\"\r\n"; }

// Without a user or PowerShell value that program gets no canned answer, which suits rows where
// the check should end before reaching it.
json canned(const std::string& groups, const std::optional<std::string>& user, const std::optional<json>& powershell) {
  json tools = json::array();
  // whoami is run for two different questions, so its answers are told apart by their arguments.
  // The PowerShell entry has none and does not depend on the script's text.
  tools.push_back({{"program", kWhoami}, {"args", {"/groups", "/fo", "csv", "/nh"}}, {"stdout", groups}});
  if (user) tools.push_back({{"program", kWhoami}, {"args", {"/user", "/fo", "csv", "/nh"}}, {"stdout", *user}});
  if (powershell) {
    json answer = *powershell;
    answer["program"] = kPowerShell;
    tools.push_back(answer);
  }
  return tools;
}

// Counts by program path, whatever the arguments, so both whoami questions add to the same number.
std::size_t runs_of(platform::sim::SimMachine& pc, std::string_view program) {
  std::size_t n = 0;
  for (const auto& call : pc.sim_tools().calls()) n += call.program == program ? 1 : 0;
  return n;
}

// The run counts matter as much as the state: they show that the check stops as soon as the answer
// is known.
TEST(FpsAccess, StatesFromWhatWhoamiAndPowerShellAnswer) {
  struct Row {
    const char* name;
    bool tool_there;
    bool admin;
    json tools;
    FpsAccess expected;
    std::size_t whoami_runs;
    std::size_t powershell_runs;
  };
  // The order is capture tool, administrator rights, the logon's groups, the user's SID, and last
  // PowerShell. Two whoami runs therefore mean that the group was not in the logon. In the last
  // two rows PowerShell would answer True, so a SID passed on unchecked would show up as relogon
  // instead of setup.
  const Row rows[] = {
      {"no capture tool, even for an administrator", false, true, json::array(), FpsAccess::unavailable, 0, 0},
      {"an administrator: no program runs", true, true, json::array(), FpsAccess::ready, 0, 0},
      {"the logon already carries the group", true, false, canned(groups_output(true), std::nullopt, std::nullopt),
       FpsAccess::ready, 1, 0},
      {"a member whose logon does not carry it yet", true, false,
       canned(groups_output(false), user_output(kSid), json{{"stdout", "True\r\n"}}), FpsAccess::relogon, 2, 1},
      {"PowerShell's answer in another case, with blanks", true, false,
       canned(groups_output(false), user_output(kSid), json{{"stdout", "  true \r\n"}}), FpsAccess::relogon, 2, 1},
      {"not a member", true, false, canned(groups_output(false), user_output(kSid), json{{"stdout", "False\r\n"}}),
       FpsAccess::setup, 2, 1},
      {"PowerShell does not start", true, false, canned(groups_output(false), user_output(kSid), json{{"fail", 2}}),
       FpsAccess::setup, 2, 1},
      {"whoami names no SID", true, false,
       canned(groups_output(false), std::string("\"desktop-quorvel\\jogador\",\"\"\r\n"), json{{"stdout", "True"}}),
       FpsAccess::setup, 2, 0},
      {"a SID that would change the script never reaches it", true, false,
       canned(groups_output(false), user_output("S-1-5-21-1' } ; Remove-Item C:\\ -Recurse ; { '"),
              json{{"stdout", "True"}}),
       FpsAccess::setup, 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json machine = {{"tools", row.tools}};
    // The default simulated PC has no capture tool, so leaving out the file is what makes it
    // missing.
    if (row.tool_there) machine["files"] = {{kTool, {{"size", 1024}}}};
    testing::TestPc pc(machine, row.admin);
    EXPECT_EQ(fps_access_state(*pc, std::string(kTool)), row.expected);
    EXPECT_EQ(runs_of(*pc, kWhoami), row.whoami_runs);
    EXPECT_EQ(runs_of(*pc, kPowerShell), row.powershell_runs);
  }
  // The file exists and the user is an administrator, so the missing path alone makes the state
  // unavailable.
  testing::TestPc pc(json{{"files", {{kTool, {{"size", 1024}}}}}}, true);
  EXPECT_EQ(fps_access_state(*pc, std::nullopt), FpsAccess::unavailable) << "a path that did not resolve";
}

TEST(FpsAccess, CurrentUserSidIsTheFirstFieldThatLooksLikeOne) {
  // Fields are stripped of blanks and quotes before they are compared. In the second row "x" is
  // passed over, the unquoted S-1-12-1-2-3 is taken and the later SID is ignored. The prefix must
  // be an upper-case S.
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {user_output(kSid), kSid},
      {" \"x\" , S-1-12-1-2-3 ,\"S-1-5-21-9\"\r\n", "S-1-12-1-2-3"},
      {"\"\"\"S-1-5-21-7\"\"\"", "S-1-5-21-7"},
      {"", std::nullopt},
      {"\"jogador\",\"s-1-5-21-1\"", std::nullopt},
  };
  for (const auto& [output, sid] : rows) {
    SCOPED_TRACE(output);
    // With no arguments given, the answer serves whatever whoami is asked.
    testing::TestPc pc(json{{"tools", {{{"program", kWhoami}, {"stdout", output}}}}});
    EXPECT_EQ(current_user_sid(*pc), sid);
  }
}

TEST(FpsAccess, EnablingRefusesAnUnknownOrUnsafeUserWithoutAskingForAdministrator) {
  // The first text means that no field looked like a SID. The second means that one was found but
  // is not acceptable: it has other characters in it, or it is S-1-5-18, which is well formed but
  // belongs to the system and not to a person.
  const std::pair<std::string, std::string> rows[] = {
      {"\"desktop-quorvel\\jogador\"\r\n", "Não foi possível identificar seu usuário do Windows."},
      {user_output("S-1-5-21-1' ; Remove-Item x ; '"), "Usuário inválido."},
      {user_output("S-1-5-18"), "Usuário inválido."},
  };
  for (const auto& [output, text] : rows) {
    SCOPED_TRACE(text);
    testing::TestPc pc(json{{"tools", {{{"program", kWhoami}, {"stdout", output}}}}});
    const auto enabled = enable_fps_capture(*pc);
    ASSERT_FALSE(enabled);
    EXPECT_EQ(enabled.error().text, text);
    // The refusal comes before the prompt, so the user is not asked to approve something that
    // cannot be done.
    EXPECT_TRUE(pc->sim_shell().elevation_requests().empty());
  }
}

// The whole way on the simulated PC: the account joins the group through the elevated instance,
// the logon carries it after the user signs in again.
TEST(FpsAccess, EnablingMakesTheAccountAMemberThatASignInAgainMakesReady) {
  // No tools are canned, so whoami and PowerShell answer from the simulated account and its
  // groups.
  const json machine = {{"user", {{"name", "Jogador"}, {"sid", kSid}}}, {"files", {{kTool, {{"size", 1024}}}}}};
  testing::TestPc pc(machine);
  EXPECT_EQ(fps_access_state(*pc, std::string(kTool)), FpsAccess::setup);

  const auto enabled = enable_fps_capture(*pc);
  ASSERT_TRUE(enabled) << enabled.error().text;
  EXPECT_EQ(*enabled, kEnabled);
  EXPECT_EQ(pc->sim_shell().elevation_requests().size(), 1u);
  // The account is a member now, but the running logon still has the groups it started with.
  EXPECT_EQ(fps_access_state(*pc, std::string(kTool)), FpsAccess::relogon);

  // Asking again for an account that is a member already is a success too.
  const auto again = enable_fps_capture(*pc);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(*again, kEnabled);

  // Stands for signing out and in again, which gives the logon its new group.
  platform::sim::SimLocalGroups(*pc).relogon();
  EXPECT_EQ(fps_access_state(*pc, std::string(kTool)), FpsAccess::ready);
}

TEST(FpsAccess, ARefusedPromptChangesNothing) {
  const json machine = {{"user", {{"name", "Jogador"}, {"sid", kSid}, {"elevation", "decline"}}},
                        {"files", {{kTool, {{"size", 1024}}}}}};
  testing::TestPc pc(machine);
  const auto enabled = enable_fps_capture(*pc);
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error().text, "Permissão de administrador negada.");
  // Still setup and not relogon, which shows that the membership was not written before the
  // refusal.
  EXPECT_EQ(fps_access_state(*pc, std::string(kTool)), FpsAccess::setup);
}

}  // namespace
}  // namespace quorvel
