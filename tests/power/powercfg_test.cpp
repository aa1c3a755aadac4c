/*
 * Checks the powercfg layer on a simulated PC, from the two text parsers up to the functions that
 * run the tool and build on its output. A machine is fed in two ways: canned answers fix what one
 * exact argument list prints, while commands without one are answered from the simulated power
 * state, which changes persist in. Plans are identified by GUID and settings by hexadecimal
 * numbers, because the words around them change with Windows' language. Several tests are
 * sequences in which a step relies on the state the previous one left.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_power.hpp"
#include "power/powercfg.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::make_test_machine;

constexpr const char* kPowercfg = "C:\\Windows\\System32\\powercfg.exe";
// Lower case, because first_guid lowers what it finds and the results here are compared as plain
// strings.
constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* kCustomPlan = "0f3d1a2b-0000-4000-8000-00000000abcd";

// Ties an answer to one exact powercfg command line. The answer may hold stdout, stderr, an exit
// code, or "fail" with a system error for a program that does not start. Without "exit" the run
// counts as a success. A canned answer prints text but leaves the simulated power state as it was.
json canned(std::vector<std::string> args, json answer) {
  answer["program"] = kPowercfg;
  answer["args"] = std::move(args);
  return answer;
}

// The list replaces the simulated PC's default plans rather than adding to them, so a plan left
// out does not exist on that machine. Its order is the order powercfg lists the plans in.
json plans(std::vector<std::pair<std::string, std::string>> list, std::string active) {
  // Starting from an array gives an empty list as [] instead of null, and makes the two pairs in
  // braces below one object element.
  json p = json::array();
  for (auto& [guid, name] : list) p.push_back({{"guid", guid}, {"name", name}});
  return {{"power", {{"plans", p}, {"active", active}}}};
}

// Counts the recorded runs by first argument, without looking at the program. A count of 0 shows
// that a step was skipped, which a return value alone cannot show.
std::size_t powercfg_runs(platform::sim::SimMachine& pc, std::string_view option) {
  std::size_t n = 0;
  // The conditional binds more loosely than &&, so the emptiness check guards args[0] and the
  // whole condition yields 1 or 0.
  for (const auto& c : pc.sim_tools().calls()) n += !c.args.empty() && c.args[0] == option ? 1 : 0;
  return n;
}

// The text is split at white space, and a token counts if it is a lower-case 0x followed by one to
// eight hexadecimal digits and nothing else.
TEST(Powercfg, HexValues) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::uint32_t> values;
  };
  // A token that does not fit is dropped whole, never cut down to a valid part: "0x1," gives
  // nothing, and 0x100000000, with nine digits, is left out while 0xFFFFFFFF before it is kept.
  const Case cases[] = {
      {"both cases of digits", "0x0000000a 0xFF", {10, 255}},
      {"lines and tabs", "Atual: 0x00000064\r\n\tIndex: 0x00000001\r\n", {100, 1}},
      {"eight digits at most", "0xFFFFFFFF 0x100000000", {0xFFFFFFFF}},
      {"nothing after the prefix", "0x 0x1", {1}},
      {"an upper-case prefix", "0X10 0x10", {16}},
      {"not a hexadecimal digit", "0xg1 0x+1 0x1,", {}},
      {"not at the start of a token", "a0x1 (0x2)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(powercfg_hex_values(c.text), c.values);
  }
}

// Unlike the hexadecimal values, a GUID needs no blanks around it; the 8-4-4-4-12 pattern of
// digits is enough. This lets the same search serve output in either language.
TEST(Powercfg, FirstGuid) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> guid;
  };
  // "One digit short" has 11 digits in the last group instead of 12, and "a letter past f" has the
  // right length but a g. Both give nullopt rather than a partial GUID.
  const Case cases[] = {
      {"pt-BR line", "GUID do Esquema de Energia: 381b4222-f694-41f0-9685-ff5bb260df2e  (Equilibrado)", kBalanced},
      {"upper case is lowered", "Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)", kBalanced},
      {"glued to other text", "x381b4222-f694-41f0-9685-ff5bb260df2ey", kBalanced},
      {"the first of two", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c 381b4222-f694-41f0-9685-ff5bb260df2e",
       "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"},
      {"one digit short", "381b4222-f694-41f0-9685-ff5bb260df2", std::nullopt},
      {"a letter past f", "381b4222-f694-41f0-9685-ff5bb260dg2e", std::nullopt},
      {"no GUID", "Esquemas de Energia Existentes (* Ativo)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_guid(c.text), c.guid);
  }
}

// A program that cannot start is reported with the system's message and its code. One that exits
// with a nonzero code is reported by what it printed, trimmed, and the exit code is not mentioned.
TEST(Powercfg, RunErrors) {
  struct Case {
    const char* name;
    json answer;
    std::string error;
  };
  // In the last row standard error holds a blank and a line end, which trim to nothing, so the
  // message comes from standard output: "\r\nParâmetros inválidos\r\n" becomes "Parâmetros
  // inválidos". In the row before, standard error has text and "outra coisa" is ignored.
  const Case cases[] = {
      {"cannot start", {{"fail", 2}},
       "Não foi possível executar o powercfg: O sistema não pode encontrar o arquivo especificado. (2)"},
      {"standard error first", {{"exit", 1}, {"stderr", "  Acesso negado.\r\n"}, {"stdout", "outra coisa"}},
       "powercfg falhou: Acesso negado."},
      {"else standard output", {{"exit", 5}, {"stderr", " \r\n"}, {"stdout", "\r\nParâmetros inválidos\r\n"}},
       "powercfg falhou: Parâmetros inválidos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = make_test_machine({{"tools", {canned({"/list"}, c.answer)}}});
    EXPECT_EQ(run_powercfg(*pc, {"/list"}), fail(c.error));
  }
  // Success gives standard output untrimmed.
  auto pc = make_test_machine({{"tools", {canned({"/x"}, {{"stdout", "\r\n texto \r\n"}})}}});
  EXPECT_EQ(run_powercfg(*pc, {"/x"}), "\r\n texto \r\n");
}

// Covers the simulated tool's own listing in both languages, where the names differ and the GUIDs
// do not, and then a canned listing with irregular lines.
TEST(Powercfg, ListsPlansInEitherLanguage) {
  for (const char* language : {"pt-BR", "en-US"}) {
    SCOPED_TRACE(language);
    // Comparing through string_view compares the characters; == between two const char* would
    // compare addresses.
    const bool english = std::string_view(language) == "en-US";
    auto pc = make_test_machine({{"language", language}});
    EXPECT_EQ(list_power_plans(*pc),
              (std::vector<PowerPlan>{{kBalanced, english ? "Balanced" : "Equilibrado"},
                                      {std::string(kHighPerformancePlan), english ? "High performance" : "Alto desempenho"}}));
    EXPECT_EQ(active_power_plan(*pc), kBalanced);
  }
  // Lines as other Windows versions and people write them.
  auto pc = make_test_machine({{"tools",
                                {canned({"/list"},
                                        {{"stdout",
                                          "\r\nExisting Power Schemes (* Active)\r\n---\r\n"
                                          "Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  ( Balanced ) *\r\n"
                                          "Power Scheme GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c\r\n"
                                          "Power Scheme GUID: 0f3d1a2b-0000-4000-8000-00000000abcd  (Jogos (rápido)) *\n"
                                          "Power Scheme GUID: e9a42b02-d5df-448d-aa00-03f14749eb61  (sem fim"}}),
                                 canned({"/getactivescheme"}, {{"stdout", "Nenhum esquema ativo.\r\n"}})}}});
  // Lines without a GUID are skipped, even the heading with its parentheses. A name runs from the
  // first opening parenthesis to the first closing one and is trimmed, so "(Jogos (rápido))" gives
  // "Jogos (rápido". A plan with no parentheses, or with an unclosed one, stays in the list with
  // an empty name.
  EXPECT_EQ(list_power_plans(*pc), (std::vector<PowerPlan>{{kBalanced, "Balanced"},
                                                           {std::string(kHighPerformancePlan), ""},
                                                           {kCustomPlan, "Jogos (rápido"},
                                                           {std::string(kUltimatePerformancePlan), ""}}));
  // The command itself succeeds here; it is the missing GUID in its output that becomes the error.
  EXPECT_EQ(active_power_plan(*pc), fail("Plano de energia ativo não encontrado."));
}

// The result is a pair, the index on AC power first and the one on battery second, or nullopt when
// the output does not give both.
TEST(Powercfg, ReadsTheActivePlansSetting) {
  for (const char* language : {"pt-BR", "en-US"}) {
    SCOPED_TRACE(language);
    auto pc = make_test_machine(
        {{"language", language},
         {"power",
          {{"plans",
            {{{"guid", kBalanced},
              {"name", "Equilibrado"},
              {"values", {{std::string(kProcessorMaxState), {{"ac", 100}, {"dc", 80}}}}}}}}}}});
    // A range setting: its minimum, maximum and increment come before the current indexes.
    EXPECT_EQ(read_power_setting(*pc, kProcessorSubgroup, kProcessorMaxState), std::pair(100u, 80u));
    // An enumerated setting, with its possible indexes listed first.
    EXPECT_EQ(read_power_setting(*pc, kWifiSubgroup, kWifiPowerSavingMode), std::pair(0u, 2u));
    // A setting the PC does not have.
    EXPECT_EQ(read_power_setting(*pc, kWifiSubgroup, kProcessorMaxState), std::nullopt);
  }
  // This must be exactly the command read_power_setting runs. Otherwise the canned answer would
  // not apply and the simulated tool would give its default pair, 0 and 2 as in the loop above.
  const std::vector<std::string> query = {"/qh", "SCHEME_CURRENT", std::string(kWifiSubgroup),
                                          std::string(kWifiPowerSavingMode)};
  auto one_number = make_test_machine({{"tools", {canned(query, {{"stdout", "Current AC Power Setting Index: 0x00000001\r\n"}})}}});
  // One number cannot fill the pair, so it is treated like a setting that does not exist instead
  // of being paired with a made-up value.
  EXPECT_EQ(read_power_setting(*one_number, kWifiSubgroup, kWifiPowerSavingMode), std::nullopt);
}

// An active plan counts by its GUID, if it is High performance or Ultimate Performance, or else by
// having exactly the program's plan name.
TEST(Powercfg, PerformancePlanActive) {
  struct Case {
    const char* name;
    json machine;
    bool active;
  };
  // The empty object takes the default machine, where Balanced is active. The last two rows use
  // the same GUID as the row that passes, so only the spelling of the name decides.
  const Case cases[] = {
      {"Balanced", json::object(), false},
      {"High performance", plans({{std::string(kHighPerformancePlan), "Alto desempenho"}}, std::string(kHighPerformancePlan)), true},
      {"the program's plan", plans({{kBalanced, "Equilibrado"}, {kCustomPlan, "Quorvel Desempenho"}}, kCustomPlan), true},
      {"the name in other letter case", plans({{kCustomPlan, "quorvel desempenho"}}, kCustomPlan), false},
      {"a name with a further word", plans({{kCustomPlan, "Quorvel Desempenho 2"}}, kCustomPlan), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = make_test_machine(c.machine);
    EXPECT_EQ(performance_plan_active(*pc), c.active);
  }
  // Ultimate Performance is known by its GUID alone: the listing is not run (here it would fail).
  auto pc = make_test_machine({{"tools",
                                {canned({"/getactivescheme"},
                                        {{"stdout", "Power Scheme GUID: e9a42b02-d5df-448d-aa00-03f14749eb61  (Ultimate Performance)"}}),
                                 canned({"/list"}, {{"fail", 2}})}}});
  EXPECT_EQ(performance_plan_active(*pc), true);
  EXPECT_EQ(powercfg_runs(*pc, "/list"), 0u);
}

// The plan is a renamed copy of High performance. It is found again by its name in the plan list,
// so creating it twice gives one plan, and creating does not activate it.
TEST(Powercfg, CreatesTheProgramsPlanOnce) {
  auto pc = make_test_machine();
  const auto made = create_performance_plan(*pc);
  // The streamed text is evaluated only when the assertion fails, so error() is not touched on a
  // result that holds a plan.
  ASSERT_TRUE(made) << made.error().text;
  EXPECT_TRUE(made->created);
  const auto state = platform::sim::SimPower(*pc).state();
  EXPECT_EQ(state.active, kBalanced);  // not activated
  // This must stop the test on failure, because the lines below index the third plan. The default
  // machine has two plans and the copy is listed after them.
  ASSERT_EQ(state.plans.size(), 3u);
  EXPECT_EQ(state.plans[2].guid, made->guid);
  EXPECT_EQ(state.plans[2].name, "Quorvel Desempenho");
  EXPECT_EQ(state.plans[2].description, "Criado pelo Quorvel para jogos");

  // The existing plan comes back with its GUID and created set to false, which tells a caller that
  // nothing was added.
  EXPECT_EQ(create_performance_plan(*pc), (PerformancePlan{made->guid, false}));
  ASSERT_TRUE(activate_power_plan(*pc, made->guid));
  EXPECT_EQ(performance_plan_active(*pc), true);

  // Renamed by the user, it is no longer the program's: a second one is made.
  ASSERT_TRUE(run_powercfg(*pc, {"/changename", made->guid, "Meu plano"}));
  const auto second = create_performance_plan(*pc);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->created);
  EXPECT_NE(second->guid, made->guid);
  // The active plan is still the first copy, now named "Meu plano". Neither its GUID nor its name
  // counts any more, and the second copy has not been activated.
  EXPECT_EQ(performance_plan_active(*pc), false);
}

// Follows creation through its steps, which are to look for the name, duplicate High performance,
// read the new GUID from the answer and rename the copy. Each block uses a machine of its own that
// ends the sequence at a different step.
TEST(Powercfg, CreatePlanEdgesAndFailures) {
  {
    SCOPED_TRACE("two plans with the name: the first listed");
    auto pc = make_test_machine(plans({{kBalanced, "Equilibrado"},
                                       {kCustomPlan, "Quorvel Desempenho"},
                                       {"11111111-2222-4333-8444-555555555555", "Quorvel Desempenho"}},
                                      kBalanced));
    EXPECT_EQ(create_performance_plan(*pc), (PerformancePlan{kCustomPlan, false}));
  }
  {
    SCOPED_TRACE("a PC without High performance");
    auto pc = make_test_machine(plans({{kBalanced, "Equilibrado"}}, kBalanced));
    // The source of the copy is missing, so the duplication fails and powercfg's own message is
    // passed on.
    EXPECT_EQ(create_performance_plan(*pc),
              fail("powercfg falhou: O esquema de energia, o subgrupo ou a configuração especificada não existe."));
  }
  {
    SCOPED_TRACE("no GUID in the answer");
    auto pc = make_test_machine({{"tools", {canned({"/duplicatescheme", std::string(kHighPerformancePlan)}, {{"stdout", "ok"}})}}});
    // A successful exit is not enough: without a GUID in the output there is nothing to rename, so
    // creation stops with a message of its own.
    EXPECT_EQ(create_performance_plan(*pc), fail("Não foi possível criar o plano de alto desempenho."));
  }
  {
    SCOPED_TRACE("the rename fails");
    // Canning the duplication lets that step succeed although the simulated PC refuses changes, so
    // the error comes from a later step.
    auto pc = make_test_machine({{"power", {{"changes_need_admin", true}}},
                                 {"tools", {canned({"/duplicatescheme", std::string(kHighPerformancePlan)},
                                                   {{"stdout", "GUID do Esquema de Energia: " + std::string(kCustomPlan) +
                                                                   "  (Alto desempenho)\r\n"}})}}});
    EXPECT_EQ(create_performance_plan(*pc),
              fail("powercfg falhou: Não é possível executar a operação. Ocorreu um erro inesperado (0x5): Acesso negado."));
  }
  {
    SCOPED_TRACE("the rename fails: the copy is deleted, so retries leave no plans behind");
    // The copy exists as the duplication made it; only the rename is refused.
    json machine = plans({{kBalanced, "Equilibrado"}, {std::string(kHighPerformancePlan), "Alto desempenho"}, {kCustomPlan, "Alto desempenho"}},
                         kBalanced);
    // Only the duplication and the rename are canned. Listing and deleting still work on the
    // simulated state, which is what lets the cleanup be observed below.
    machine["tools"] = {
        canned({"/duplicatescheme", std::string(kHighPerformancePlan)},
               {{"stdout", "GUID do Esquema de Energia: " + std::string(kCustomPlan) + "  (Alto desempenho)\r\n"}}),
        canned({"/changename", kCustomPlan, std::string(kQuorvelPlanName), std::string(kQuorvelPlanDescription)},
               {{"exit", 1}, {"stdout", "Acesso negado.\r\n"}})};
    auto pc = make_test_machine(machine);
    // The caller gets the reason the rename failed, although a deletion ran after it.
    EXPECT_EQ(create_performance_plan(*pc), fail("powercfg falhou: Acesso negado."));
    const auto listed = list_power_plans(*pc);
    ASSERT_TRUE(listed);
    // Three plans were set up and the copy is gone, which leaves Balanced and High performance.
    EXPECT_EQ(listed->size(), 2U);
    for (const PowerPlan& p : *listed) EXPECT_NE(p.guid, kCustomPlan);
  }
}

// The steps build on each other: the active plan cannot be deleted, so Balanced becomes deletable
// only once High performance has been activated.
TEST(Powercfg, ActivateAndDelete) {
  auto pc = make_test_machine();
  const std::string high(kHighPerformancePlan);
  ASSERT_TRUE(activate_power_plan(*pc, high));
  EXPECT_EQ(active_power_plan(*pc), high);
  EXPECT_EQ(delete_power_plan(*pc, high), fail("powercfg falhou: Não é possível excluir o esquema de energia ativo."));
  ASSERT_TRUE(delete_power_plan(*pc, kBalanced));
  EXPECT_EQ(list_power_plans(*pc), (std::vector<PowerPlan>{{high, "Alto desempenho"}}));
  // Balanced was deleted above, so its GUID is now unknown and activation fails instead of being
  // ignored.
  EXPECT_EQ(activate_power_plan(*pc, kBalanced),
            fail("powercfg falhou: O esquema de energia, o subgrupo ou a configuração especificada não existe."));
}

// Setting the mode takes three runs in order: the AC index, the DC index, and then activating the
// current plan again. The first failure ends the sequence.
TEST(Powercfg, WifiPowerSaving) {
  const auto wifi = [](platform::sim::SimMachine& pc) {
    // Reads the simulated state directly, so a mistake in read_power_setting cannot hide one in
    // the setter.
    return platform::sim::SimPower(pc).value("SCHEME_CURRENT", std::string(kWifiPowerSavingMode));
  };
  auto pc = make_test_machine();
  ASSERT_TRUE(set_wifi_power_saving(*pc, 1, 3));
  EXPECT_EQ(wifi(*pc), std::pair(1u, 3u));
  // Powercfg applies changed indexes of the current plan when that plan is activated again, so
  // this has to be the last run.
  EXPECT_EQ(pc->sim_tools().calls().back().args, (std::vector<std::string>{"/setactive", "SCHEME_CURRENT"}));

  auto refused = make_test_machine({{"power", {{"changes_need_admin", true}}}});
  EXPECT_EQ(set_wifi_power_saving(*refused, 0, 0),
            fail("powercfg falhou: Não é possível executar a operação. Ocorreu um erro inesperado (0x5): Acesso negado."));

  // Nothing is rolled back: the AC index written before a failed DC step stays.
  auto half = make_test_machine({{"tools",
                                  {canned({"/setdcvalueindex", "SCHEME_CURRENT", std::string(kWifiSubgroup),
                                           std::string(kWifiPowerSavingMode), "0"},
                                          {{"exit", 1}, {"stdout", "falhou"}})}}});
  EXPECT_EQ(set_wifi_power_saving(*half, 1, 0), fail("powercfg falhou: falhou"));
  // AC has the new 1, while DC keeps its default 2 because the canned refusal replaced that write.
  EXPECT_EQ(wifi(*half), std::pair(1u, 2u));
  EXPECT_EQ(powercfg_runs(*half, "/setactive"), 0u);
}

}  // namespace
}  // namespace quorvel
