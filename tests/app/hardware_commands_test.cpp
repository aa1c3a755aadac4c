/*
 * Checks the hardware commands against simulated PCs: what is sampled or computed on a call, what
 * is written back to shared state, and which failures leave that state alone. Each test builds its
 * App from a machine file and reads a.state and a.pc directly where an effect does not show in the
 * answer.
 */
#include <gtest/gtest.h>

#include "support/test_app.hpp"
#include "app/hardware_commands.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;

using App = testing::TestApp;

TEST(HardwareCommands, GetMetricsSamplesTheSharedSampler) {
  App a(testing::machine_file("laptop-hybrid.json"));
  // The load needs a span of time to be measured over, so the clock moves before the first call.
  // The timestamp below is in milliseconds and includes these 2000.
  a.pc.clock().advance(std::chrono::seconds(2));
  const Answer first = a.call("get_metrics");
  ASSERT_TRUE(first.resolved) << dump_compact(first.value);
  std::vector<std::string> keys;
  for (const auto& member : first.value.items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "cpuUsage", "cpuPerCore", "cpuMhz", "cpuBaseMhz", "cpuPerfPct",
                                            "cpuLimitPct", "cpuTempC", "gpuTempC", "ramUsed", "ramTotal", "gpuUsage",
                                            "gpuDedicatedUsed", "gpuSharedUsed", "battery"}));
  EXPECT_EQ(first.value["timestamp"], 1709294402000u);
  EXPECT_EQ(first.value["cpuPerCore"].size(), 20u);
  EXPECT_EQ(dump_compact(first.value["battery"]), R"({"percent":64,"onAc":false})");
  EXPECT_GT(first.value["cpuUsage"].get<double>(), 0);  // measured since start-up, two seconds ago
}

TEST(HardwareCommands, GetSystemInfoRefreshesTheSamplersAdapters) {
  App a(testing::machine_file("default.json"));
  // Emptied first, so the adapter counted at the end can only come from get_system_info.
  a.state->metrics.lock()->adapters.clear();
  const Answer info = a.call("get_system_info");
  ASSERT_TRUE(info.resolved) << dump_compact(info.value);
  EXPECT_EQ(info.value["osName"], "Windows 11 Pro");
  EXPECT_EQ(info.value["cpuLogicalCores"], 12u);
  ASSERT_EQ(info.value["gpus"].size(), 1u);
  EXPECT_EQ(a.state->metrics.lock()->adapters.size(), 1u);
}

TEST(HardwareCommands, GetHardwareComputesTheReportAfreshOnEachCall) {
  App a(testing::machine_file("desktop-healthy.json"));
  const Answer first = a.call("get_hardware");
  ASSERT_TRUE(first.resolved) << dump_compact(first.value);
  EXPECT_EQ(first.value["boardModel"], "ROG STRIX B650E-F GAMING WIFI");
  EXPECT_EQ(first.value["rebar"], "on");
  EXPECT_EQ(first.value["gpuResets7d"], 0u);
  // Nothing is kept: a change on the PC shows in the next answer.
  a.pc->sim_registry().delete_tree(platform::RegistryHive::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\SecureBoot");
  const Answer second = a.call("get_hardware");
  ASSERT_TRUE(second.resolved);
  EXPECT_EQ(first.value["secureBoot"], "on");
  // With the key gone the answer is unknown and not off: a missing value is no proof that secure
  // boot is disabled.
  EXPECT_EQ(second.value["secureBoot"], "unknown");
}

TEST(HardwareCommands, SetDisplayRefresh) {
  struct Row {
    const char* name;
    json args;
    Answer expected;
    bool cache_kept;
    std::uint32_t hz_after;
  };
  // A success answers with the rate before the change: the first row goes from 60 to 144 and gets
  // 60. A refusal answers with a sentence and leaves the rate at 60.
  const Row rows[] = {
      {"up to the monitor's top rate", {{"device", "\\\\.\\DISPLAY1"}, {"hz", 144}}, Answer{true, 60}, false, 144},
      {"the rate it already has", {{"device", "\\\\.\\DISPLAY1"}, {"hz", 60}}, Answer{true, 60}, false, 60},
      {"a rate Windows refuses", {{"device", "\\\\.\\DISPLAY1"}, {"hz", 75}},
       Answer{false, "O Windows não aceitou 75 Hz neste monitor (código -2)."}, true, 60},
      {"a device name in another case", {{"device", "\\\\.\\Display1"}, {"hz", 144}}, Answer{false, "Monitor não encontrado."},
       true, 60},
      {"a rate given as text", {{"device", "\\\\.\\DISPLAY1"}, {"hz", "144"}},
       Answer{false, "invalid args `hz` for command `set_display_refresh`: invalid type: string \"144\", expected u32"}, true, 60},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new PC for each row, or the 144 Hz of the first row would be the starting rate of the
    // next.
    App a(testing::machine_file("default.json"));
    *a.state->scan_cache.lock() = ScanReport{};
    EXPECT_EQ(a.call("set_display_refresh", r.args), r.expected);
    // A cached scan report is planted before the call. A success drops it, even when the rate was
    // already 60, while a refusal keeps it.
    EXPECT_EQ(a.state->scan_cache.lock()->has_value(), r.cache_kept);
    EXPECT_EQ(a.pc->displays().current_settings("\\\\.\\DISPLAY1")->display_frequency, r.hz_after);
  }
}

}  // namespace
}  // namespace quorvel
