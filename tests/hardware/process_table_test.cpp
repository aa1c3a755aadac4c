/*
 * Refreshes a process table on a simulated PC and checks what carries over from one refresh to the
 * next. CPU load is measured between two refreshes, so the clock has to move between them; a
 * process seen for the first time is measured since its start instead. Records are found by
 * process id after a refresh, but an id alone does not identify a process, because it can be given
 * out again.
 */
#include <gtest/gtest.h>

#include "hardware/process_table.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

json pc_with_app() {
  // A swing of 0 holds memory and CPU use steady, so the tests can expect fixed numbers.
  return {{"uptime_s", 3600},
          {"processes",
           {{"running",
             {{{"pid", 2000}, {"exe", "explorer.exe"}, {"path", "C:\\Windows\\explorer.exe"}, {"age_s", 100}},
              {{"pid", 3000}, {"parent", 2000}, {"exe", "App.exe"}, {"path", "C:\\Apps\\App.exe"},
               {"memory", {{"value", "100 MiB"}, {"swing", 0}}}, {"cpu", {{"value", 40}, {"swing", 0}}}, {"age_s", 100}},
              {{"pid", 3004}, {"parent", 3000}, {"exe", "App.exe"}, {"path", "C:\\Apps\\App.exe"}}}}}}};
}

TEST(ProcessTable, LoadBetweenReadingsAndSinceStartTheFirstTime) {
  TestPc pc(pc_with_app());
  ProcessTable table;
  const std::uint32_t pids[] = {3000};
  table.refresh(pc->processes(), pc->clock(), pids);
  const ProcessRecord* app = table.find(3000);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->name, "App.exe");
  EXPECT_EQ(app->exe, "C:\\Apps\\App.exe");
  EXPECT_EQ(app->parent, 2000u);
  EXPECT_EQ(app->memory, 100u << 20);
  EXPECT_NEAR(app->cpu, 40, 0.1);  // its mean since it started
  EXPECT_EQ(table.find(3004), nullptr);  // only what was asked for

  auto h = pc->processes().open(3000, platform::proc::PROCESS_SUSPEND_RESUME);
  ASSERT_EQ((*h)->suspend(), platform::STATUS_SUCCESS);
  pc.clock().advance(std::chrono::seconds(4));
  table.refresh(pc->processes(), pc->clock(), pids);
  // Only the four suspended seconds count. A mean since the start would still show about 38
  // percent: 40 * 100 / 104.
  EXPECT_NEAR(table.find(3000)->cpu, 0, 1e-3);
  ASSERT_EQ((*h)->resume(), platform::STATUS_SUCCESS);
  pc.clock().advance(std::chrono::seconds(2));
  table.refresh(pc->processes(), pc->clock(), pids);
  EXPECT_NEAR(table.find(3000)->cpu, 40, 0.1);
}

TEST(ProcessTable, AnIdGivenToAnotherProcessStartsAFreshRecordAndEndedOnesGo) {
  TestPc pc(pc_with_app());
  ProcessTable table;
  const std::uint32_t both[] = {3000, 3004};
  table.refresh(pc->processes(), pc->clock(), both);
  const std::uint64_t first_start = table.find(3004)->start_time;
  ASSERT_NE(first_start, 0u);

  ASSERT_TRUE(pc->sim_processes().end(3000, 0));
  ASSERT_TRUE(pc->sim_processes().end(3004, 0));
  platform::sim::SimProcessLaunch launch;
  // The new process shares id and file name with the ended one, so a table that compared only
  // those would keep the old path and start time.
  launch.pid = 3004;
  launch.exe = "App.exe";
  launch.path = "D:\\Other\\App.exe";
  ASSERT_TRUE(pc->sim_processes().start(launch));

  const std::uint32_t one[] = {3004};
  table.refresh(pc->processes(), pc->clock(), one);
  EXPECT_EQ(table.find(3000), nullptr);  // no longer running, though not asked about
  ASSERT_NE(table.find(3004), nullptr);
  EXPECT_NE(table.find(3004)->start_time, first_start);
  EXPECT_EQ(table.find(3004)->exe, "D:\\Other\\App.exe");
}

}  // namespace
}  // namespace quorvel
