#include <gtest/gtest.h>

#include "platform/sim/clocks.hpp"
#include "support/comma_locale.hpp"
#include "support/test_machine.hpp"

namespace quorvel::platform {
namespace {

using nlohmann::json;

constexpr const char* kTool = "C:\\Program Files\\Quorvel\\presentmon.exe";

// Everything the simulated capture tool writes for a short pattern, on a clock that moves as
// fast as it is read.
std::string capture(const std::string& columns) {
  const json machine = {{"files", {{kTool, {{"size", 1024}}}}},
                        {"presentmon", {{"pattern", {{"frames", 40}, {"hitch_every", 9}, {"columns", columns}}}}}};
  sim::SimOptions options;
  options.clock = std::make_shared<sim::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)),
                                                     true);
  auto pc = testing::make_test_machine(machine, std::move(options));
  auto tool = pc->tools().spawn(Command{kTool, {"--process_id", "77"}, CREATE_NO_WINDOW});
  EXPECT_TRUE(tool);
  std::string out;
  char buffer[4096];
  while (tool) {
    const auto n = (*tool)->read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    out.append(buffer, *n);
  }
  return out;
}

TEST(SimPresentMon, RowsKeepTheirDecimalPointUnderADecimalCommaLocale) {
  for (const std::string columns : {"FrameTime", "MsBetweenPresents"}) {
    SCOPED_TRACE(columns);
    const std::string plain = capture(columns);
    ASSERT_NE(plain.find(",0.9000,"), std::string::npos);
    testing::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no localedef here to make a decimal-comma locale";
    EXPECT_EQ(capture(columns), plain);
  }
}

TEST(SimPresentMon, ACaptureThatFollowsItsGameEndsWithIt) {
  const json machine = {{"files", {{kTool, {{"size", 1024}}}}},
                        {"processes", {{"running", {{{"pid", 4000}, {"exe", "cs2.exe"}, {"path", "D:\\cs2.exe"}}}}}}};
  auto clock = std::make_shared<sim::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  sim::SimOptions options;
  options.clock = clock;
  auto pc = testing::make_test_machine(machine, std::move(options));
  const auto start = [&](const char* pid, bool follow) {
    Command command{kTool, {"--process_id", pid}, CREATE_NO_WINDOW};
    if (follow) command.arg("--terminate_on_proc_exit");
    command.arg("--session_name").arg(std::string("Captura ") + pid + (follow ? " seguindo" : ""));
    auto tool = pc->tools().spawn(command);
    EXPECT_TRUE(tool);
    return std::move(*tool);
  };
  auto following = start("4000", true);
  auto not_following = start("4000", false);
  auto unknown_pid = start("4444", true);  // not running at the start: not watched
  clock->advance(std::chrono::seconds(2));
  EXPECT_FALSE(following->try_wait());
  ASSERT_TRUE(pc->sim_processes().end(4000, 0));
  clock->advance(std::chrono::seconds(2));
  // What it wrote until the game ended is still there to read; then its output ends.
  char buffer[8192];
  std::size_t read = 0;
  while (true) {
    const auto n = following->read(buffer, sizeof buffer);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    read += *n;
  }
  EXPECT_GT(read, 20000u);
  EXPECT_EQ(following->try_wait(), 0u);
  EXPECT_FALSE(not_following->try_wait());
  EXPECT_FALSE(unknown_pid->try_wait());
  for (auto* tool : {not_following.get(), unknown_pid.get()}) (void)tool->terminate(1);
}

}  // namespace
}  // namespace quorvel::platform
