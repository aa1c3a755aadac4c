/*
 * Checks the simulated process table through Windows-style calls: which rights an open grants,
 * what each handle call then demands, and how processor time and memory move with the clock. Most
 * cases put small_pc() in a TestPc, open a handle by process id, change something through it and
 * read the result from the handle, a new snapshot or a reopened PC. Cases about time advance
 * pc.clock() instead of waiting, which keeps their figures predictable. The taskkill case drives
 * the same table through a command line and compares its Portuguese output.
 */
#include <gtest/gtest.h>

#include "lib/system_tool.hpp"
#include "platform/sim/sim_processes.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;
namespace proc = platform::proc;
namespace win = platform::win;

constexpr std::uint32_t kQuery = proc::PROCESS_QUERY_LIMITED_INFORMATION;
// Covers the queries, suspending, priority and power changes, and trimming of the working set.
// Ending a process is not included, so cases that do it add PROCESS_TERMINATE.
constexpr std::uint32_t kSession = proc::PROCESS_QUERY_LIMITED_INFORMATION | proc::PROCESS_SUSPEND_RESUME |
                                   proc::PROCESS_SET_INFORMATION | proc::PROCESS_SET_QUOTA;

json machine(json running, json extra = json::object()) {
  json m = {{"uptime_s", 3600}, {"processes", {{"running", std::move(running)}}}};
  // update() replaces top-level keys whole and does not merge below them: an extra with its own
  // "processes" discards the running table set above.
  m.update(extra);
  return m;
}

// A small PC: the idle process, the kernel, a protected service, a service of another account,
// the shell and a program of the user with a helper.
json small_pc() {
  // Snapshots keep this order, so cases may index into it. Entries without a "user" belong to the
  // PC's user. Process 3000 has a swing of 0, which gives a constant 50 % load that the
  // processor-time case can multiply out.
  return machine({
      {{"pid", 0}, {"exe", "[System Process]"}, {"user", "SYSTEM"}, {"protected", true}},
      {{"pid", 4}, {"exe", "System"}, {"user", "SYSTEM"}, {"protected", true}},
      {{"pid", 700}, {"parent", 4}, {"exe", "csrss.exe"}, {"path", "C:\\Windows\\System32\\csrss.exe"},
       {"user", "SYSTEM"}, {"protected", true}},
      {{"pid", 1000}, {"exe", "svchost.exe"}, {"path", "C:\\Windows\\System32\\svchost.exe"}, {"user", "SYSTEM"}},
      {{"pid", 2000}, {"exe", "explorer.exe"}, {"path", "C:\\Windows\\explorer.exe"}},
      {{"pid", 3000}, {"parent", 2000}, {"exe", "app.exe"}, {"path", "C:\\Apps\\app.exe"}, {"memory", "100 MiB"},
       {"cpu", {{"value", 50}, {"swing", 0}}}},
      {{"pid", 3004}, {"parent", 3000}, {"exe", "app.exe"}, {"path", "C:\\Apps\\app.exe"}, {"memory", "20 MiB"}},
  });
}

std::vector<std::uint32_t> pids_of(platform::Processes& processes) {
  std::vector<std::uint32_t> out;
  // Kept in a named variable because, before C++23, a temporary dereferenced in the loop header
  // would be destroyed before the first row is read.
  const auto rows = processes.snapshot();
  for (const auto& row : *rows) out.push_back(row.pid);
  return out;
}

TEST(SimProcesses, SnapshotListsTheTableThenThisProcess) {
  TestPc pc(small_pc());
  auto rows = pc->processes().snapshot();
  ASSERT_TRUE(rows);
  // Seven processes from the description plus this one, which comes last.
  ASSERT_EQ(rows->size(), 8u);
  EXPECT_EQ((*rows)[0].exe_file, "[System Process]");
  EXPECT_EQ((*rows)[5].parent_pid, 2000u);
  const auto& own = rows->back();
  EXPECT_EQ(own.pid, pc->processes().current_pid());
  EXPECT_EQ(own.exe_file, "quorvel.exe");
  EXPECT_EQ(own.parent_pid, 2000u);  // started from the desktop
  EXPECT_GE(own.pid, 0x10000u);      // never one the table gives out
}

TEST(SimProcesses, OpenGrantsWhatWindowsGrants) {
  struct Row {
    const char* name;
    std::uint32_t pid;
    std::uint32_t access;
    bool admin;
    std::uint32_t expected;  // 0: opened
  };
  // Being administrator opens up another account's process but makes no difference to a protected
  // one, which grants limited queries at most. The idle process is answered like an id that does
  // not exist, not with access denied.
  const Row rows[] = {
      {"own process, every right", 3000, proc::PROCESS_TERMINATE | kSession, false, 0},
      {"another account's, query only", 1000, kQuery | proc::SYNCHRONIZE, false, 0},
      {"another account's, more than query", 1000, proc::PROCESS_SET_INFORMATION, false, win::ERROR_ACCESS_DENIED},
      {"another account's, as administrator", 1000, proc::PROCESS_TERMINATE, true, 0},
      {"protected, query only", 700, kQuery, false, 0},
      {"protected, even as administrator", 700, proc::PROCESS_TERMINATE, true, win::ERROR_ACCESS_DENIED},
      {"protected, full query is more than limited", 700, proc::PROCESS_QUERY_INFORMATION, true, win::ERROR_ACCESS_DENIED},
      {"the idle process", 0, kQuery, true, win::ERROR_INVALID_PARAMETER},
      {"no such process", 4444, kQuery, false, win::ERROR_INVALID_PARAMETER},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new PC for each row, since the administrator flag is given when it is built.
    TestPc pc(small_pc(), r.admin);
    const auto opened = pc->processes().open(r.pid, r.access);
    EXPECT_EQ(opened ? 0u : opened.error().code, r.expected);
  }
}

TEST(SimProcesses, HandleCallsNeedTheirRights) {
  TestPc pc(small_pc());
  // The open itself succeeds with SYNCHRONIZE alone; each call below then checks the handle for
  // the right it needs and is refused.
  auto handle = pc->processes().open(3000, proc::SYNCHRONIZE);
  ASSERT_TRUE(handle);
  EXPECT_FALSE((*handle)->image_path());
  EXPECT_FALSE((*handle)->priority_class());
  EXPECT_FALSE((*handle)->terminate(1));
  // suspend() and resume() return an NTSTATUS directly, so they are compared with a status and not
  // tested for success.
  EXPECT_EQ((*handle)->suspend(), platform::STATUS_ACCESS_DENIED);
  EXPECT_FALSE((*handle)->set_power_throttling({1, 1, 1}));
  auto query = pc->processes().open(3000, kQuery | proc::PROCESS_SET_QUOTA);
  ASSERT_TRUE(query);
  EXPECT_EQ(*(*query)->image_path(), "C:\\Apps\\app.exe");
  EXPECT_TRUE((*query)->empty_working_set());
  auto kernel = pc->processes().open(4, kQuery);
  ASSERT_TRUE(kernel);
  // The right is there, but the kernel's entry has no path to give, so this is a general failure
  // and not a denial.
  EXPECT_EQ((*kernel)->image_path().error().code, win::ERROR_GEN_FAILURE);
}

TEST(SimProcesses, SuspendedProcessesUseNoProcessorAndCountTheirSuspensions) {
  TestPc pc(small_pc());
  auto h = pc->processes().open(3000, kSession);
  ASSERT_TRUE(h);
  const auto cpu = [&] {
    const auto t = (*h)->times();
    // Both times count units of 100 ns, so dividing the sum by 1e7 gives seconds.
    return static_cast<double>(t->kernel_time + t->user_time) / 1e7;
  };
  // Only differences are compared, as the process may already have used processor time before the
  // test began.
  const double at_start = cpu();
  pc.clock().advance(std::chrono::seconds(10));
  EXPECT_NEAR(cpu() - at_start, 5.0, 0.01);  // 50 % of one processor for 10 s

  ASSERT_EQ((*h)->suspend(), platform::STATUS_SUCCESS);
  // Suspensions add up: after two of them the first resume leaves one, and the process runs again
  // only after the second.
  ASSERT_EQ((*h)->suspend(), platform::STATUS_SUCCESS);
  const double frozen = cpu();
  pc.clock().advance(std::chrono::seconds(10));
  EXPECT_NEAR(cpu(), frozen, 1e-6);
  ASSERT_EQ((*h)->resume(), platform::STATUS_SUCCESS);
  pc.clock().advance(std::chrono::seconds(10));
  EXPECT_NEAR(cpu(), frozen, 1e-6);  // one suspension left
  ASSERT_EQ((*h)->resume(), platform::STATUS_SUCCESS);
  pc.clock().advance(std::chrono::seconds(10));
  EXPECT_NEAR(cpu() - frozen, 5.0, 0.01);

  // The fields are version, control mask and state mask: {1, 1, 1} turns throttling on, {1, 0, 0}
  // hands the choice back to the system, and version 2 is refused.
  ASSERT_TRUE((*h)->set_power_throttling({1, 1, 1}));
  const double throttled = cpu();
  pc.clock().advance(std::chrono::seconds(10));
  // At full speed these 10 s would cost 5.0 s of processor time, so the throttled process must use
  // less than half of that.
  EXPECT_LT(cpu() - throttled, 2.5);  // efficiency mode slows it down
  ASSERT_TRUE((*h)->set_power_throttling({1, 0, 0}));
  const double back = cpu();
  pc.clock().advance(std::chrono::seconds(10));
  EXPECT_NEAR(cpu() - back, 5.0, 0.01);
  EXPECT_EQ((*h)->set_power_throttling({2, 1, 1}).error().code, win::ERROR_INVALID_PARAMETER);
}

TEST(SimProcesses, TrimmedWorkingSetGrowsBackWhileRunning) {
  TestPc pc(small_pc());
  auto h = pc->processes().open(3000, kSession);
  ASSERT_TRUE(h);
  const auto resident = [&] { return (*h)->memory_info()->working_set_size; };
  const std::uint64_t full = resident();
  // 100 MiB as described, give or take 3 MiB, so the later checks compare with the measured size
  // and not the nominal one.
  EXPECT_NEAR(static_cast<double>(full), 100.0 * (1 << 20), 3.0 * (1 << 20));
  // Frozen before the trim, so that nothing can grow back until the resume and the low figure
  // holds over five minutes.
  ASSERT_EQ((*h)->suspend(), platform::STATUS_SUCCESS);
  ASSERT_TRUE((*h)->empty_working_set());
  EXPECT_LT(resident(), full / 10);
  pc.clock().advance(std::chrono::minutes(5));
  EXPECT_LT(resident(), full / 10);  // a frozen process faults nothing back in
  ASSERT_EQ((*h)->resume(), platform::STATUS_SUCCESS);
  pc.clock().advance(std::chrono::minutes(5));
  EXPECT_GT(resident(), full * 9 / 10);
}

TEST(SimProcesses, ChangesAreSharedWithTheOtherProcessesOfThePc) {
  TestPc pc(small_pc());
  auto h = pc->processes().open(3000, kSession | proc::PROCESS_TERMINATE);
  ASSERT_TRUE(h);
  ASSERT_TRUE((*h)->set_priority_class(proc::HIGH_PRIORITY_CLASS));
  ASSERT_TRUE((*h)->set_priority_class(proc::REALTIME_PRIORITY_CLASS));  // high without administrator rights
  ASSERT_EQ((*h)->suspend(), platform::STATUS_SUCCESS);
  EXPECT_EQ((*h)->set_priority_class(0x1234).error().code, win::ERROR_INVALID_PARAMETER);

  // A second view of the same PC: what was changed through h must show up here, and what is ended
  // here must show up in h.
  auto elevated = pc.reopen();
  const auto views = elevated->sim_processes().view();
  const auto app = std::find_if(views.begin(), views.end(), [](const auto& v) { return v.process.pid == 3000; });
  ASSERT_NE(app, views.end());
  // Still high: the request for realtime was accepted but lowered, and the invalid class 0x1234
  // changed nothing.
  EXPECT_EQ(app->process.priority, proc::HIGH_PRIORITY_CLASS);
  EXPECT_EQ(app->process.suspend_count, 1u);
  EXPECT_EQ(app->cpu_now, 0);

  auto other = elevated->processes().open(3000, proc::PROCESS_TERMINATE);
  ASSERT_TRUE(other);
  ASSERT_TRUE((*other)->terminate(7));
  // The handle outlives its process. It still gives the exit code and times, while suspending or
  // ending the process again is refused.
  EXPECT_EQ(*(*h)->exit_code(), 7u);
  EXPECT_TRUE((*h)->times()->exit_time != 0);
  EXPECT_EQ((*h)->suspend(), proc::STATUS_PROCESS_IS_TERMINATING);
  EXPECT_EQ((*h)->terminate(1).error().code, win::ERROR_ACCESS_DENIED);
  const auto pids = pids_of(pc->processes());
  // An ended process leaves the snapshot even though h still holds it open.
  EXPECT_EQ(std::count(pids.begin(), pids.end(), 3000u), 0);
  EXPECT_EQ(std::count(pids.begin(), pids.end(), 3004u), 1);  // children outlive their parent
}

TEST(SimProcesses, AProcessIdGivenAgainIsAnotherProcess) {
  TestPc pc(small_pc());
  auto old = pc->processes().open(3004, kQuery);
  ASSERT_TRUE(old);
  const auto before = (*old)->times()->creation_time;
  ASSERT_TRUE(pc->sim_processes().end(3004, 0));
  platform::sim::SimProcessLaunch launch;
  launch.pid = 3004;
  launch.exe = "app.exe";
  launch.path = "C:\\Apps\\app.exe";
  ASSERT_TRUE(pc->sim_processes().start(launch));  // at the same instant of the manual clock
  // The id is in use again by now, so a second start with it is refused.
  EXPECT_EQ(pc->sim_processes().start(launch).error().code, win::ERROR_ALREADY_EXISTS);
  auto fresh = pc->processes().open(3004, kQuery);
  ASSERT_TRUE(fresh);
  // The clock has not moved between the two starts, yet the creation times must differ: process id
  // and creation time together are what tells the two apart.
  EXPECT_NE((*fresh)->times()->creation_time, before);
  EXPECT_EQ(*(*fresh)->exit_code(), proc::STILL_ACTIVE);
  EXPECT_EQ(*(*old)->exit_code(), 0u);  // the old handle still names the old process
}

TEST(SimProcesses, ThisProcessCannotBeEndedThroughThePc) {
  TestPc pc(small_pc());
  auto own = pc->processes().open(pc->processes().current_pid(), proc::PROCESS_TERMINATE | kSession);
  ASSERT_TRUE(own);
  EXPECT_EQ(*(*own)->image_path(), "C:\\Program Files\\Quorvel\\quorvel.exe");
  // The open above granted PROCESS_TERMINATE, so the refusal comes from the call and not from a
  // missing right.
  EXPECT_EQ((*own)->terminate(1).error().code, win::ERROR_ACCESS_DENIED);
}

TEST(SimProcesses, LongNamesFillTheSnapshotsFieldAndNoMore) {
  // 304 characters; the snapshot keeps the first 260, which cuts off the extension.
  const std::string long_name = std::string(300, 'a') + ".exe";
  TestPc pc(machine({{{"pid", 8}, {"exe", long_name}}}));
  EXPECT_EQ((*pc->processes().snapshot())[0].exe_file, std::string(260, 'a'));
}

TEST(SimProcesses, FailureSwitches) {
  // The running table is given again beside "fail" because the extra replaces the whole
  // "processes" object.
  TestPc pc(machine(small_pc()["processes"]["running"], {{"processes", {{"running", small_pc()["processes"]["running"]},
                                                                         {"fail", {{"snapshot", 8}, {"open", 5}}}}}}));
  EXPECT_EQ(pc->processes().snapshot().error().code, 8u);
  EXPECT_EQ(pc->processes().open(3000, kQuery).error().code, 5u);
  // The open switch spares this process, which can still open itself.
  EXPECT_TRUE(pc->processes().open(pc->processes().current_pid(), kQuery));
  // A switch with an unknown name stops the PC from being built at all.
  EXPECT_THROW(TestPc(machine(json::array(), {{"processes", {{"fail", {{"enumerate", 5}}}}}})), std::runtime_error);
}

TEST(SimTaskkill, EndsProcessesAsTheUserMay) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::uint32_t exit_code;
    std::vector<std::uint32_t> gone;
    std::string out_or_err;
  };
  // The exit code is 128 for a process that is not found and 1 for one that may not be ended. With
  // /T the child is reported before its parent; /IM ignores case and goes in table order, so 3000
  // comes before 3004.
  const Row rows[] = {
      {"one process", {"/PID", "3004", "/F"}, 0, {3004}, "ÊXITO: o processo com PID 3004 foi finalizado.\r\n"},
      {"not running", {"/PID", "4444", "/F"}, 128, {}, "ERRO: o processo \"4444\" não foi encontrado.\r\n"},
      {"another account's", {"/PID", "1000", "/F"}, 1, {},
       "ERRO: não foi possível finalizar o processo com PID 1000.\r\nMotivo: Acesso negado.\r\n"},
      {"a tree, children first", {"/PID", "3000", "/T", "/F"}, 0, {3000, 3004},
       "ÊXITO: o processo com PID 3004 (processo filho de PID 3000) foi finalizado.\r\n"
       "ÊXITO: o processo com PID 3000 foi finalizado.\r\n"},
      {"by image name", {"/IM", "APP.EXE", "/F"}, 0, {3000, 3004},
       "ÊXITO: o processo com PID 3000 foi finalizado.\r\nÊXITO: o processo com PID 3004 foi finalizado.\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(small_pc());
    platform::Command command = system_tool_command(pc->env(), "taskkill.exe");
    command.args = r.args;
    const auto ran = pc->tools().run(command);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->exit_code, r.exit_code);
    // Success is reported on the standard output and failure on the error output.
    EXPECT_EQ(r.exit_code == 0 ? ran->out : ran->err, r.out_or_err);
    const auto pids = pids_of(pc->processes());
    // Processes outside the row's list are checked as well, so a command that ends too much fails
    // here.
    for (const std::uint32_t pid : {3000u, 3004u, 1000u}) {
      const bool gone = std::find(r.gone.begin(), r.gone.end(), pid) != r.gone.end();
      EXPECT_EQ(std::count(pids.begin(), pids.end(), pid), gone ? 0 : 1) << pid;
    }
  }
}

}  // namespace
}  // namespace quorvel
