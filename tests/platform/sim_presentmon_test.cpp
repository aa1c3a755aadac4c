#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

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

// The tool looks at its game at most once a second of the clock, and that look waits for the
// PC's lock. A clock that moves during the wait must not date the game's end back to before
// it: what was due until the tool saw the game gone is still written (a session's end read
// 5 s of frames instead of 15 and reported no FPS at all).
TEST(SimPresentMon, AGameEndSeenAfterAWaitKeepsTheRowsDueUntilThen) {
  using namespace std::chrono_literals;
  const json machine = {
      {"files", {{kTool, {{"size", 1024}}}}},
      {"presentmon", {{"pattern", {{"frame_ms", 10.0}, {"jitter_ms", 0.0}, {"hitch_every", 0}}}}},
      {"processes", {{"running", {{{"pid", 4000}, {"exe", "cs2.exe"}, {"path", "D:\\cs2.exe"}}}}}}};
  auto clock = std::make_shared<sim::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  sim::SimOptions options;
  options.clock = clock;
  auto pc = testing::make_test_machine(machine, std::move(options));
  auto tool = pc->tools().spawn(
      Command{kTool, {"--process_id", "4000", "--terminate_on_proc_exit"}, CREATE_NO_WINDOW});
  ASSERT_TRUE(tool);
  clock->advance(2s);  // a look at the game is due
  std::optional<sim::StateFolder::Guard> held;
  held.emplace(pc->state());
  std::thread looking([&] { (void)(*tool)->try_wait(); });
  // The look now waits for the lock held here (should it come later, it sees the late time
  // anyway and the case passes without proving anything, never the other way round).
  std::this_thread::sleep_for(50ms);
  clock->advance(3s);
  EXPECT_TRUE(pc->sim_processes().end(4000, 0));
  held.reset();
  looking.join();
  std::string out;
  char buffer[8192];
  while (true) {
    const auto n = (*tool)->read(buffer, sizeof buffer);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  const auto rows = std::count(out.begin(), out.end(), '\n') - 1;  // the header line
  EXPECT_EQ(rows, 500) << "one 10 ms frame after another until the game was seen gone, 5 s after the start";
  EXPECT_EQ((*tool)->try_wait(), 0u);
}

}  // namespace
}  // namespace quorvel::platform
