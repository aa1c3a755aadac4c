/*
 * Checks listing, ending and reprioritising processes on a simulated PC with a fixed set of
 * programs. The process list and kill_pids share one sampler, which lets kill_pids notice that an
 * id has passed to another process since the list was made; changing a priority does not use it.
 * Games, anti-cheat programs and Windows' own processes are refused, and much of what is checked
 * is how far a mixed request gets before the refusal.
 */
#include <gtest/gtest.h>

#include "session/process_control.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;
namespace proc = platform::proc;

const std::set<std::string> kGames = {"cs2.exe"};

// Without swing the simulated value stays constant, so sums and percentages can be compared with
// fixed numbers.
json still(double value) { return {{"value", value}, {"swing", 0}}; }
json mib(int n) { return {{"value", std::to_string(n) + " MiB"}, {"swing", 0}}; }

// The CPU figure is a percentage of one logical processor, not of the whole PC. Without a user the
// process belongs to the signed-in user, who may end it.
json process(std::uint32_t pid, std::uint32_t parent, const std::string& exe, int memory_mib, double cpu = 0,
             const char* priority = "normal", const char* user = nullptr) {
  json p = {{"pid", pid},          {"parent", parent},  {"exe", exe},         {"path", "C:\\Apps\\" + exe},
            {"memory", mib(memory_mib)}, {"cpu", still(cpu)}, {"priority", priority}};
  if (user != nullptr) p["user"] = user;
  return p;
}

// Four logical processors; a browser of three processes whose helpers run at high priority;
// two processes that name each other as parent; six busy helpers; a game and an anti-cheat
// service; Windows' own processes; a program of another account.
json pc() {
  // The second svchost.exe runs in the user's own account, so its protection cannot come from the
  // account and has to come from the name. The parents 900 and 1990 are not in the table, as when
  // a parent has already exited.
  json running = json::array({
      {{"pid", 0}, {"exe", "[System Process]"}, {"user", "SYSTEM"}, {"protected", true}},
      {{"pid", 4}, {"exe", "System"}, {"user", "SYSTEM"}, {"protected", true}, {"memory", mib(2)}},
      process(1000, 900, "svchost.exe", 30, 0, "normal", "SYSTEM"),
      process(1004, 900, "svchost.exe", 20),
      process(2000, 1990, "explorer.exe", 150),
      process(3000, 2000, "chrome.exe", 200, 4),
      process(3004, 3000, "chrome.exe", 100, 4, "high"),
      process(3008, 3000, "chrome.exe", 100, 4, "high"),
      process(5000, 5004, "loop.exe", 40, 0, "idle"),
      process(5004, 5000, "loop.exe", 40, 0, "above_normal"),
      process(6000, 2000, "cs2.exe", 3000, 300, "high"),
      process(6004, 900, "vgc.exe", 10, 0, "normal", "SYSTEM"),
      process(7000, 2000, "other.exe", 60, 0, "normal", "Visitante"),
  });
  // Gives ids 8000 to 8020 in steps of four. Together they use 600 % of one processor, which is
  // 150 % of four, so the group's share has to be capped at 100.
  for (std::uint32_t i = 0; i < 6; ++i) running.push_back(process(8000 + 4 * i, 2000, "busy.exe", 5, 100));
  return {{"processors", {{"logical", 4}, {"cores", 4}}}, {"uptime_s", 3600}, {"processes", {{"running", running}}}};
}

// Gives a test its own PC and sampler, so processes ended or changed in one row are back for the
// next.
struct Pc {
  // The full qualification is needed because the member's name hides the function of the same
  // name.
  TestPc pc{::quorvel::pc()};
  // Members are initialised in the order they are declared, so the sampler must stay below the PC
  // it is opened on.
  MetricsSampler sampler = open_metrics_sampler(*pc);

  std::vector<ProcessGroup> list() { return build_process_table(*pc, sampler, kGames); }
  // Tells whether some process has this id, not which one. The limited right is enough even for
  // System and for another account's process.
  bool running(std::uint32_t pid) { return pc->processes().open(pid, proc::PROCESS_QUERY_LIMITED_INFORMATION).has_value(); }
  // Neither result is checked before it is dereferenced, so the id must belong to a running
  // process.
  std::uint32_t priority(std::uint32_t pid) {
    return *(*pc->processes().open(pid, proc::PROCESS_QUERY_LIMITED_INFORMATION))->priority_class();
  }
};

// The pointer leads into the given vector, so that vector must outlive it. Names are compared
// exactly, and nullptr means that the group is not listed.
const ProcessGroup* group(const std::vector<ProcessGroup>& groups, const std::string& name) {
  for (const ProcessGroup& g : groups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

TEST(ProcessList, GroupsProtectionPriorityAndOrder) {
  Pc p;
  const auto groups = p.list();

  EXPECT_EQ(group(groups, "cs2.exe"), nullptr);  // games and anti-cheat are never listed
  EXPECT_EQ(group(groups, "vgc.exe"), nullptr);
  EXPECT_EQ(group(groups, "[System Process]"), nullptr);

  const ProcessGroup* chrome = group(groups, "chrome.exe");
  ASSERT_NE(chrome, nullptr);
  EXPECT_EQ(chrome->count, 3u);
  EXPECT_EQ(chrome->pids, (std::vector<std::uint32_t>{3000, 3004, 3008}));
  // 200 + 100 + 100 MiB, the sum over the three processes.
  EXPECT_EQ(chrome->memory, 400u << 20);
  EXPECT_NEAR(chrome->cpu, 3.0, 0.01);          // 12 % of one processor out of four
  EXPECT_EQ(chrome->priority, "normal");        // the parent's, not its helpers'
  EXPECT_EQ(chrome->exe, "C:\\Apps\\chrome.exe");
  EXPECT_FALSE(chrome->protected_);

  EXPECT_EQ(group(groups, "loop.exe")->priority, "above_normal");  // a circle: every member counts
  EXPECT_EQ(group(groups, "busy.exe")->cpu, 100.0f);               // 600 % of one processor, capped

  EXPECT_TRUE(group(groups, "svchost.exe")->protected_);
  EXPECT_EQ(group(groups, "svchost.exe")->count, 2u);
  EXPECT_TRUE(group(groups, "System")->protected_);
  EXPECT_EQ(group(groups, "System")->exe, std::nullopt);
  const ProcessGroup* own = group(groups, "quorvel.exe");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->protected_);  // the program itself, though not a Windows name
  EXPECT_EQ(own->pids, std::vector<std::uint32_t>{p.pc->processes().current_pid()});

  // Largest memory first; groups of equal size may follow each other in either order.
  for (std::size_t i = 1; i < groups.size(); ++i) EXPECT_GE(groups[i - 1].memory, groups[i].memory);
  EXPECT_EQ(dump_compact(to_json(*chrome)),
            R"({"name":"chrome.exe","count":3,"pids":[3000,3004,3008],"cpu":3.0,"memory":419430400,"protected":false,)"
            R"("priority":"normal","exe":"C:\\Apps\\chrome.exe"})");
}

// A snapshot refused with error 5 gives an empty list, not an error the caller has to handle.
TEST(ProcessList, ARefusedSnapshotListsNothing) {
  json m = pc();
  m["processes"]["fail"] = {{"snapshot", 5}};
  TestPc machine(m);
  MetricsSampler sampler = open_metrics_sampler(*machine);
  EXPECT_TRUE(build_process_table(*machine, sampler, kGames).empty());
}

TEST(KillProcesses, EndsWhatTheUserMayAndRefusesTheRest) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> pids;
    Result<KillResult> expected;
    std::vector<std::uint32_t> gone;
    std::vector<std::uint32_t> kept;
  };
  const std::string protected_explorer = "explorer.exe é um processo protegido do sistema e não pode ser finalizado.";
  // KillResult holds the number ended and the number that failed; an id that no longer exists
  // counts as neither. Protection is checked id by id, so in {5000, 2000} the first is already
  // gone when explorer.exe is refused. Games are looked for in the whole request first, so in
  // {3000, 6000} even chrome.exe survives.
  const Row rows[] = {
      {"nothing asked", {}, KillResult{0, 0}, {}, {}},
      {"a process that has already ended", {9999}, KillResult{0, 0}, {}, {}},
      {"a whole group", {3000, 3004, 3008}, KillResult{3, 0}, {3000, 3004, 3008}, {}},
      {"a harmless process, then Windows' shell", {5000, 2000}, fail(protected_explorer), {5000}, {2000}},
      {"Windows' own, by a lower-cased name", {4}, fail("system é um processo protegido do sistema e não pode ser finalizado."),
       {}, {4}},
      {"a game among them: nothing is ended", {3000, 6000},
       fail("cs2.exe é um jogo ou anti-cheat: o Quorvel nunca mexe nele, para não arriscar banimento."), {}, {3000, 6000}},
      {"another account's process fails, the user's own ends", {7000, 5004}, KillResult{1, 1}, {5004}, {7000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The list is built first because kill_pids compares the ids with what the sampler recorded
    // then.
    Pc p;
    (void)p.list();
    const auto answer = kill_pids(*p.pc, p.sampler, r.pids, kGames);
    EXPECT_EQ(answer, r.expected);
    for (const std::uint32_t pid : r.gone) EXPECT_FALSE(p.running(pid)) << pid;
    for (const std::uint32_t pid : r.kept) EXPECT_TRUE(p.running(pid)) << pid;
  }
}

TEST(KillProcesses, TheProgramItselfIsProtected) {
  Pc p;
  const std::uint32_t own[] = {p.pc->processes().current_pid()};
  EXPECT_EQ(kill_pids(*p.pc, p.sampler, own, kGames),
            fail("quorvel.exe é um processo protegido do sistema e não pode ser finalizado."));
}

TEST(KillProcesses, AnIdGivenToAnotherProcessSinceTheListIsNeverEnded) {
  // The second successor has the same name as the process it replaces, so comparing names would
  // not be enough to tell them apart.
  for (const char* successor : {"notepad.exe", "chrome.exe"}) {
    SCOPED_TRACE(successor);
    Pc p;
    (void)p.list();
    // The listed helper exits and a new process gets its id before the user clicks.
    ASSERT_TRUE(p.pc->sim_processes().end(3004, 0));
    // Time moves on before the id is used again, as it would between the list and the click.
    p.pc.clock().advance(std::chrono::seconds(3));
    platform::sim::SimProcessLaunch launch;
    launch.pid = 3004;
    launch.exe = successor;
    launch.path = std::string("C:\\Apps\\") + successor;
    ASSERT_TRUE(p.pc->sim_processes().start(launch));

    const std::uint32_t helper[] = {3004};
    // Zero ended and zero failed, the same answer as for a process that has already gone.
    EXPECT_EQ(kill_pids(*p.pc, p.sampler, helper, kGames), KillResult{});
    EXPECT_TRUE(p.running(3004));
  }
}

TEST(ProcessPriority, SetsTheLevelOrSaysWhyNot) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> pids;
    std::string level;
    // On success, the number of processes whose priority was changed.
    Result<std::uint64_t> expected;
    std::uint32_t probe;  // a pid whose class is checked afterwards
    std::uint32_t probe_class;
  };
  // The system's reason is appended to this text, hence the blank at the end; with no ids there is
  // no reason and the text stands alone.
  const std::string none_changed = "Não foi possível mudar a prioridade (o processo pode ser protegido ou exigir administrador). ";
  // One changed process is enough for success: {7000, 5000} gives 1 although 7000 is refused.
  // Protection is checked before the first change, unlike when ending processes, so in {5000,
  // 1004} process 5000 keeps its idle class.
  const Row rows[] = {
      {"a whole group", {3000, 3004, 3008}, "below_normal", 3u, 3004, proc::BELOW_NORMAL_PRIORITY_CLASS},
      {"realtime is only ever reported", {3000}, "realtime", fail("Prioridade inválida: realtime"), 3000,
       proc::NORMAL_PRIORITY_CLASS},
      {"levels are lower case", {3000}, "High", fail("Prioridade inválida: High"), 3000, proc::NORMAL_PRIORITY_CLASS},
      {"nothing asked", {}, "high", fail(none_changed), 3000, proc::NORMAL_PRIORITY_CLASS},
      {"another account's process", {7000}, "high", fail(none_changed + "Acesso negado. (5)"), 7000,
       proc::NORMAL_PRIORITY_CLASS},
      {"another account's and the user's own", {7000, 5000}, "high", 1u, 5000, proc::HIGH_PRIORITY_CLASS},
      {"a process that has ended", {9999}, "high", fail(none_changed + "O parâmetro está incorreto. (87)"), 3000,
       proc::NORMAL_PRIORITY_CLASS},
      {"Windows' own: nothing changes", {5000, 1004}, "high",
       fail("svchost.exe é um processo protegido do sistema e não pode ter a prioridade alterada."), 5000,
       proc::IDLE_PRIORITY_CLASS},
      {"a game", {6000}, "idle",
       fail("cs2.exe é um jogo ou anti-cheat: o Quorvel nunca mexe nele, para não arriscar banimento."), 6000,
       proc::HIGH_PRIORITY_CLASS},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Pc p;
    EXPECT_EQ(set_process_priority(*p.pc, r.pids, r.level, kGames), r.expected);
    EXPECT_EQ(p.priority(r.probe), r.probe_class);
  }
  Pc p;
  const std::uint32_t own[] = {p.pc->processes().current_pid()};
  EXPECT_EQ(set_process_priority(*p.pc, own, "high", kGames),
            fail("quorvel.exe é um processo protegido do sistema e não pode ter a prioridade alterada."));
}

// The helpers take an id and open the process themselves, since it may have exited by the time a
// session is undone.
TEST(ProcessPriority, SessionUndoHelpersLeaveGoneProcessesAlone) {
  Pc p;
  auto h = p.pc->processes().open(5000, kSessionProcessAccess);
  ASSERT_TRUE(h);
  // Suspending and throttling through the handle first gives the helpers something to undo;
  // otherwise the checks at the end would hold without them.
  ASSERT_EQ((*h)->suspend(), platform::STATUS_SUCCESS);
  ASSERT_TRUE((*h)->set_power_throttling({1, 1, 1}));
  resume_process(p.pc->processes(), 5000);
  reset_power_throttling(p.pc->processes(), 5000);
  // No process has this id. The helpers report nothing, so the point is that these calls return
  // normally.
  resume_process(p.pc->processes(), 9999);
  reset_power_throttling(p.pc->processes(), 9999);
  for (const auto& v : p.pc->sim_processes().view()) {
    if (v.process.pid != 5000) continue;
    // One resume balances the one suspend above and brings the count back to zero.
    EXPECT_EQ(v.process.suspend_count, 0u);
    EXPECT_FALSE(v.process.throttled);
  }
}

}  // namespace
}  // namespace quorvel
