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

}  // namespace
}  // namespace quorvel::platform
