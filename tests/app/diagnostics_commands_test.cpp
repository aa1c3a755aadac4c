/*
 * Drives the check-up commands on simulated PCs: get_scan builds or repeats a report, run_fix
 * repairs what a finding names, and create_restore_point and set_display_refresh change the
 * machine. The tests share one idea, the report cache in the application state: a scan or the
 * warm-up fills it, a successful change empties it, and a refused one leaves it alone. Helpers
 * look past the answers at the registry, the power plan, the recorded tool calls and the cache.
 * Two tests call from a second thread, because get_scan blocks there until the test opens a gate
 * or moves the simulated clock.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/app_state.hpp"
#include "app/shell_commands.hpp"
#include "app/startup.hpp"
#include "diagnostics/inventory_scan.hpp"
#include "lib/registry_reader.hpp"
#include "platform/sim/sim_power.hpp"
#include "platform/sim/sim_restore.hpp"
#include "support/test_app.hpp"
#include "support/wire_fixture.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;
using testing::TestApp;

constexpr const char* kPowerShell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

Answer rejected(const std::string& text) { return Answer{false, Json(text)}; }
Answer resolved(const std::string& text) { return Answer{true, Json(text)}; }

// How many inventory scripts the PC ran so far.
std::size_t inventory_runs(TestApp& a) {
  std::size_t n = 0;
  for (const auto& c : a.pc->sim_tools().calls()) {
    // The inventory script is told apart from shorter PowerShell calls by the length of its last
    // argument, over 4000 bytes. If the script shrank below that, the counts in these tests would
    // drop to 0.
    if (c.program == kPowerShell && !c.args.empty() && c.args.back().size() > 4000) ++n;
  }
  return n;
}

std::vector<std::string> ids(const Answer& scan) {
  std::vector<std::string> out;
  for (const auto& f : scan.value["findings"]) out.push_back(f["id"].get<std::string>());
  return out;
}

bool has(const Answer& scan, const std::string& id) {
  const auto list = ids(scan);
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Looks into the state directly, because a get_scan call would fill an empty cache and hide the
// difference.
bool cached(TestApp& a) { return a.state->scan_cache.lock()->has_value(); }

TEST(DiagnosticsCommands, GetScanAnswersTheCachedReportUntilAskedToRefresh) {
  TestApp a(testing::machine_file("default.json"));
  const Answer first = a.call("get_scan", {{"refresh", false}});  // nothing cached yet: built
  ASSERT_TRUE(first.resolved) << dump_compact(first.value);
  EXPECT_EQ(first.value["scannedAt"], testing::kTestEpoch.count());
  EXPECT_EQ(inventory_runs(a), 1u);
  EXPECT_TRUE(cached(a));

  // Time moves before the second call, so a rebuilt report would carry a stamp 300 seconds later
  // and fail the comparison.
  a.pc.clock().advance(std::chrono::minutes(5));
  const Answer again = a.call("get_scan", {{"refresh", false}});
  EXPECT_EQ(again.value, first.value);  // the old stamp, nothing probed
  EXPECT_EQ(inventory_runs(a), 1u);

  const Answer fresh = a.call("get_scan", {{"refresh", true}});
  ASSERT_TRUE(fresh.resolved);
  EXPECT_EQ(fresh.value["scannedAt"], testing::kTestEpoch.count() + 300);
  EXPECT_EQ(inventory_runs(a), 2u);
  EXPECT_EQ(a.call("get_scan", {{"refresh", false}}).value, fresh.value);

  // The flag is required and has to be a JSON boolean: the text "true" and a missing key are both
  // rejected.
  EXPECT_FALSE(a.call("get_scan", {{"refresh", "true"}}).resolved);
  EXPECT_FALSE(a.call("get_scan").resolved);
}

// The default PC's answer, kept for the interface's tests.
TEST(DiagnosticsCommands, TheDefaultPcsReportOnTheWire) {
  TestApp a(testing::machine_file("default.json"));
  build_first_caches(*a.state);  // as the warm-up leaves it: the game index, then the report
  const Answer scan = a.call("get_scan", {{"refresh", false}});
  ASSERT_TRUE(scan.resolved);
  EXPECT_EQ(inventory_runs(a), 1u);
  testing::expect_wire_fixture("get_scan", scan.value);
}

// Every address a fix opens is one `open_external` lets through.
TEST(DiagnosticsCommands, EveryOpenFixIsAnAddressTheShellMayOpen) {
  for (const char* machine : {"default.json", "laptop-hybrid.json", "desktop-problems.json", "desktop-legacy.json"}) {
    SCOPED_TRACE(machine);
    TestApp a(testing::machine_file(machine));
    const Answer scan = a.call("get_scan", {{"refresh", true}});
    for (const auto& f : scan.value["findings"]) {
      if (f["fix"].is_null() || f["fix"]["kind"] != "open") continue;
      EXPECT_TRUE(external_target_allowed(f["fix"]["target"].get<std::string>())) << f["id"];
    }
  }
}

// The problem desktop, with two more leftovers, so that every fix has its finding.
json problem_desktop() {
  json m = testing::machine_file("desktop-problems.json");
  m["registry"]["HKLM\\SOFTWARE\\Microsoft\\Windows\\Dwm"]["OverlayTestMode"] = {{"dword", 5}};
  m["power"]["plans"][0]["values"]["be337238-0d82-4146-a960-4f3749d470c7"] = {{"ac", 0}, {"dc", 0}};
  return m;
}

// Gives nullopt for a value that is not there, which is how the rows below check that a fix
// removed it.
std::optional<RegData> hklm(TestApp& a, const char* key, const char* name) {
  return read_registry_value(a.pc->registry(), RegistryHive::HKEY_LOCAL_MACHINE, key, name);
}

// Asks for the plan active at the time of the call, so the checks hold a fix to the plan in use.
std::optional<std::pair<std::uint32_t, std::uint32_t>> processor_value(TestApp& a, const char* setting) {
  platform::sim::SimPower power(*a.pc);
  return power.value(power.state().active, setting);
}

// Accepted at the prompt, a fix changes the PC, empties the cache, and the next report no
// longer finds what it fixed.
TEST(DiagnosticsCommands, AnAcceptedFixChangesThePcAndTheNextReportNoLongerFindsIt) {
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  struct Row {
    const char* id;
    const char* text;
    std::function<void(TestApp&)> check;
  };
  // Some fixes write a value, as wu does when it turns Start from 4 into 3; others delete theirs
  // and are checked against nullopt. The answer texts are compared exactly, including the remark
  // that a restart is needed.
  const Row rows[] = {
      {"wu", "Windows Update reativado.",
       [](TestApp& a) { EXPECT_EQ(hklm(a, "SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start"), RegData::dword(3)); }},
      {"mpo", "MPO religado. Reinicie o PC para valer.",
       [](TestApp& a) { EXPECT_EQ(hklm(a, "SOFTWARE\\Microsoft\\Windows\\Dwm", "OverlayTestMode"), std::nullopt); }},
      {"timer", "Temporizador de volta ao padrão. Vale a partir do próximo reinício.",
       [](TestApp& a) {
         EXPECT_EQ(hklm(a, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel", "GlobalTimerResolutionRequests"),
                   std::nullopt);
       }},
      {"cpu_idle", "Economia de energia do processador restaurada.",
       [](TestApp& a) { EXPECT_EQ(processor_value(a, "5d76a2ca-e8c0-402f-a133-2158492d58ad"), Pair(0, 0)); }},
      {"cpu_boost", "Turbo do processador ligado.",
       [](TestApp& a) { EXPECT_EQ(processor_value(a, "be337238-0d82-4146-a960-4f3749d470c7"), Pair(2, 2)); }},
      {"cpu_max_state", "Processador liberado para 100%.",
       [](TestApp& a) { EXPECT_EQ(processor_value(a, "bc5038f7-23e0-4960-96da-33abaf5935ec"), Pair(100, 100)); }},
      {"cpu_mitigations", "Proteções do processador religadas. Reinicie o PC para valer.",
       [](TestApp& a) {
         const char* key = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
         EXPECT_EQ(hklm(a, key, "FeatureSettingsOverride"), std::nullopt);
         EXPECT_EQ(hklm(a, key, "FeatureSettingsOverrideMask"), std::nullopt);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // A new PC for each row, so that no earlier fix has changed the state or added to the count of
    // prompts.
    TestApp a(problem_desktop());
    // Findings carry the prefix while run_fix takes the bare id; it refuses "fix:wu", as a later
    // test shows.
    const std::string finding = std::string("fix:") + r.id;
    // This call also fills the cache, without which the later check that the fix emptied it would
    // prove nothing.
    ASSERT_TRUE(has(a.call("get_scan", {{"refresh", false}}), finding));
    EXPECT_EQ(a.call("run_fix", {{"id", r.id}}), resolved(r.text));
    EXPECT_EQ(a.pc->sim_shell().elevation_requests().size(), 1u);  // one batch, one prompt
    r.check(a);
    EXPECT_FALSE(cached(a));
    // No refresh is needed: the emptied cache alone makes this call build a new report.
    const Answer after = a.call("get_scan", {{"refresh", false}});
    EXPECT_FALSE(has(after, finding));
    // Running it again changes nothing and says the same.
    EXPECT_EQ(a.call("run_fix", {{"id", r.id}}), resolved(r.text));
  }
}

TEST(DiagnosticsCommands, ADeclinedFixChangesNothingAndKeepsTheReport) {
  json m = problem_desktop();
  m["user"]["elevation"] = "decline";
  TestApp a(m);
  const Answer before = a.call("get_scan", {{"refresh", false}});
  ASSERT_TRUE(has(before, "fix:wu"));
  EXPECT_EQ(a.call("run_fix", {{"id", "wu"}}), rejected("Permissão de administrador negada."));
  EXPECT_EQ(hklm(a, "SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start"), RegData::dword(4));
  EXPECT_TRUE(cached(a));
  EXPECT_EQ(a.call("get_scan", {{"refresh", false}}).value, before.value);
  // The equal report above could come from the cache alone; a forced rebuild shows that the
  // problem is still on the PC.
  EXPECT_TRUE(has(a.call("get_scan", {{"refresh", true}}), "fix:wu"));
}

TEST(DiagnosticsCommands, AnUnknownFixIsRefusedWithoutAPrompt) {
  TestApp a(problem_desktop());
  (void)a.call("get_scan", {{"refresh", false}});
  // Ids match exactly: another case, a hyphen for the underscore, an empty text and the finding's
  // own prefix are each refused.
  for (const char* id : {"WU", "Wu", "cpu-boost", "", "defender", "fix:wu"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(a.call("run_fix", {{"id", id}}), rejected("Correção desconhecida."));
  }
  // The id is checked before the prompt and before the cache is emptied, so a wrong one leaves
  // both alone.
  EXPECT_TRUE(a.pc->sim_shell().elevation_requests().empty());
  EXPECT_TRUE(cached(a));
  EXPECT_FALSE(a.call("run_fix", {{"id", 5}}).resolved);
}

// With administrator rights already, the batch runs in the process: no prompt, the same texts.
TEST(DiagnosticsCommands, AnAdministratorsFixNeedsNoPrompt) {
  TestApp a(problem_desktop());
  a.pc->set_admin(true);
  EXPECT_EQ(a.call("run_fix", {{"id", "wu"}}), resolved("Windows Update reativado."));
  EXPECT_TRUE(a.pc->sim_shell().elevation_requests().empty());
  EXPECT_EQ(hklm(a, "SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start"), RegData::dword(3));
}

TEST(DiagnosticsCommands, CreateRestorePoint) {
  {
    TestApp a(testing::machine_file("default.json"));
    EXPECT_EQ(a.call("create_restore_point"), resolved("Ponto de restauração criado."));
    const auto points = platform::sim::SimSystemRestore(*a.pc).points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points.back().description, "Quorvel - antes das otimizações");
    // The clock has not moved since the first call, so the point just made lies within the 24
    // hours.
    EXPECT_EQ(a.call("create_restore_point"),
              rejected("O Windows só permite criar um ponto de restauração a cada 24 horas, e já existe um recente."));
  }
  {
    json m = testing::machine_file("default.json");
    m["system_restore"]["enabled"] = false;
    TestApp a(m);
    EXPECT_EQ(a.call("create_restore_point"),
              rejected("A Restauração do Sistema está desativada. Ative em: Painel de Controle > Sistema > Proteção do "
                       "Sistema."));
  }
  {
    TestApp a(testing::machine_file("desktop-no-admin.json"));
    EXPECT_EQ(a.call("create_restore_point"), rejected("Permissão de administrador negada."));
    EXPECT_EQ(platform::sim::SimSystemRestore(*a.pc).points().size(),
              testing::machine_file("desktop-no-admin.json")["system_restore"]["points"].size());
  }
}

// A request during the warm-up waits for it, then answers the warm-up's report without a
// second build.
TEST(DiagnosticsCommands, GetScanWaitsForTheWarmUpsReport) {
  TestApp a(testing::machine_file("default.json"));
  // The test holds the gate in the warm-up's place, so the request on the other thread cannot go
  // on.
  std::unique_lock gate(a.state->warmup_gate);
  auto answer = std::async(std::launch::async, [&] { return a.call("get_scan", {{"refresh", false}}); });
  // An ASSERT here could leave the test with the gate still held: the future is destroyed before
  // the lock, and its destructor would wait for a request that cannot finish.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ScanReport warm;
  // Values that a real build would not give by chance. The report goes in before the gate opens;
  // the other way round, the request could find the cache empty and build its own.
  warm.score = 42;
  warm.scannedAt = 7;
  *a.state->scan_cache.lock() = warm;
  gate.unlock();
  const Answer got = answer.get();
  EXPECT_EQ(got.value["score"], 42);
  EXPECT_EQ(inventory_runs(a), 0u);
}

// The warm-up builds the first report; a fix or a refresh-rate change empties it.
TEST(DiagnosticsCommands, TheWarmUpFillsTheCacheAndChangesEmptyIt) {
  TestApp a(testing::machine_file("default.json"));
  warm_up(a.app->handle());
  ASSERT_TRUE(cached(a));
  EXPECT_EQ(inventory_runs(a), 1u);
  const Answer report = a.call("get_scan", {{"refresh", false}});
  EXPECT_EQ(inventory_runs(a), 1u);
  ASSERT_TRUE(has(report, "refresh:\\\\.\\DISPLAY1"));

  EXPECT_TRUE(a.call("set_display_refresh", {{"device", "\\\\.\\DISPLAY1"}, {"hz", 144}}).resolved);
  EXPECT_FALSE(cached(a));
  const Answer after = a.call("get_scan", {{"refresh", false}});
  EXPECT_EQ(inventory_runs(a), 2u);
  // The finding keeps its id once the monitor runs at its maximum, so has() could not show the
  // change; severity and title do.
  for (const auto& f : after.value["findings"]) {
    if (f["id"] != "refresh:\\\\.\\DISPLAY1") continue;
    EXPECT_EQ(f["severity"], "good");
    EXPECT_EQ(f["title"], "Monitor na taxa máxima (144 Hz)");
  }
}

// A PowerShell that never ends does not hold the check-up for ever: after the time-out the
// report is built without the inventory, claiming nothing the inventory would have told.
TEST(DiagnosticsCommands, AHangingInventoryIsGivenUpAndTheReportStillComes) {
  json m = testing::machine_file("desktop-healthy.json");
  m["tools"] = json::array({{{"program", kPowerShell}, {"hang", true}}});
  TestApp a(m);
  // The call blocks until the simulated clock moves, and this thread has to move it, hence the
  // second thread.
  auto answer = std::async(std::launch::async, [&] { return a.call("get_scan", {{"refresh", true}}); });
  while (a.pc.clock().sleepers() == 0) std::this_thread::yield();
  // The clock moves once a sleeper is registered. Advanced earlier, the time-out would be counted
  // from the later time and would not run out.
  a.pc.clock().advance(kPcScanTimeout);
  const Answer got = answer.get();
  ASSERT_TRUE(got.resolved);
  EXPECT_EQ(got.value["model"], "");
  // These two findings do not need the inventory, and neither lowers the score.
  EXPECT_EQ(ids(got), (std::vector<std::string>{"refresh:\\\\.\\DISPLAY1", "rebar_off"}));
  EXPECT_EQ(got.value["score"], 100);
  // A report built without the inventory is cached as well, so later plain requests get it too.
  EXPECT_TRUE(cached(a));
}

}  // namespace
}  // namespace quorvel
