/*
 * Checks performance samples, battery readings and their JSON form against simulated PCs that are
 * described in JSON. Most tests build such a description, open a sampler on it, move the simulated
 * clock two seconds on and take one sample. That order matters: opening the sampler makes the
 * first collection, and loads and rate counters get their value from the time between two
 * collections. The tables then compare the sample field by field, where std::nullopt means that a
 * value could not be obtained and 0 means that it was measured as zero.
 */
#include <gtest/gtest.h>

#include "support/test_pc.hpp"
#include "hardware/metrics.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

// The adapter key is the part between "luid_" and "_phys", so these two names stand for two
// different adapters, 0x00000000_0x0000D1A5 and 0x00000000_0x0000E4A2.
constexpr const char* kLuidA = "luid_0x00000000_0x0000D1A5_phys_0";
constexpr const char* kLuidB = "luid_0x00000000_0x0000E4A2_phys_0";

// Takes the bare instance name, so engine("*") gives the wildcard path that declares the counter,
// and a name without "luid_" can be passed as it is. The overload below builds the usual name from
// a process id and an adapter.
std::string engine(const std::string& name) { return "\\GPU Engine(" + name + ")\\Utilization Percentage"; }
std::string engine(int pid, const char* luid) {
  return engine("pid_" + std::to_string(pid) + "_" + luid + "_eng_0_engtype_3D");
}
std::string dedicated(const char* luid) { return std::string("\\GPU Adapter Memory(") + luid + ")\\Dedicated Usage"; }
std::string shared(const char* luid) { return std::string("\\GPU Adapter Memory(") + luid + ")\\Shared Usage"; }
// A value marked as a rate can be read only after two collections. Plain numbers, such as the
// memory counters, are there after one.
json rate(double value) { return {{"value", value}, {"rate", true}}; }

// The three graphics counters declared, with no instance of their own.
json gpu_counters() {
  // A null value makes the wildcard path exist without giving it an instance. The sampler needs
  // all three paths to exist, so a test that wants graphics values starts from this set and adds
  // its instances to it.
  return {{engine("*"), nullptr}, {"\\GPU Adapter Memory(*)\\Dedicated Usage", nullptr}, {"\\GPU Adapter Memory(*)\\Shared Usage", nullptr}};
}

// The limit counter is left out on purpose: a test that expects a limit adds kCpuLimitPath itself,
// and otherwise cpuLimitPct stays empty.
json cpu_counters(double performance, double frequency) {
  return {{kCpuPerformancePath, rate(performance)}, {kCpuFrequencyPath, frequency}};
}

json machine_with(json counters, json extra = json::object()) {
  // max_mhz and mhz differ so that a result shows which of them a fallback took: the tests below
  // expect 2900. A usage of 0 keeps the processor load out of the results.
  json m = {{"counters", std::move(counters)}, {"processors", {{"logical", 2}, {"max_mhz", 3000}, {"mhz", 2900}, {"usage", 0}}}};
  // A table row that writes {} for extra holds null rather than an empty object, and update()
  // throws on null. The merge is shallow: an extra "processors" object replaces the whole default
  // one, clocks included.
  if (extra.is_object()) m.update(extra);
  return m;
}

MetricsSample sample_once(TestPc& pc) {
  // Each call opens a sampler of its own, so the sample covers just the two seconds since opening
  // and nothing carries over from an earlier call.
  MetricsSampler sampler = open_metrics_sampler(*pc);
  pc.clock().advance(std::chrono::seconds(2));
  return sample_metrics(*pc, sampler);
}

TEST(GpuUsage, AdapterKeysFromEngineNames) {
  // The key starts after the first "luid_" and runs to "_phys" or, without one, to the end of the
  // name. With two LUIDs in a name the first one counts, and a name without any gives an empty
  // key.
  const std::pair<const char*, const char*> rows[] = {
      {"pid_1_luid_0x00000000_0x0000D1A5_phys_0_eng_0_engtype_3D", "0x00000000_0x0000D1A5"},
      {"luid_0x1_0x2", "0x1_0x2"},
      {"pid_1_luid_A_phys_0_luid_B_phys_1", "A"},
      {"pid_1_eng_0_engtype_3D", ""},
      {"", ""},
  };
  for (const auto& [name, key] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(gpu_adapter_key(name), key);
  }
}

TEST(GpuUsage, BusiestAdapterAndMemoryTotals) {
  struct Row {
    const char* name;
    json counters;
    std::optional<float> usage;
    std::optional<std::uint64_t> dedicated_used;
    std::optional<std::uint64_t> shared_used;
  };
  // Engine loads are added up per adapter key, the largest sum is taken and then capped. In the
  // first row 30 + 40 + 50 = 120 becomes 100. In the second 10 + 15 = 25 beats the single 20,
  // though no engine of that adapter is as busy. In the third the two names without a LUID share
  // the empty key, and 30 + 25 = 55 beats 40. Memory is summed over all adapters instead: 2 GiB +
  // 1 GiB = 3221225472 bytes, and 1000 + 24 = 1024.
  const Row rows[] = {
      {"engines of one adapter add up and the sum is capped at 100",
       {{engine(1, kLuidA), rate(30)}, {engine(2, kLuidA), rate(40)}, {engine(3, kLuidA), rate(50)}, {engine(4, kLuidB), rate(20)}},
       100.0f, 0, 0},
      {"the busiest adapter is the load", {{engine(1, kLuidA), rate(10)}, {engine(2, kLuidA), rate(15)}, {engine(3, kLuidB), rate(20)}},
       25.0f, 0, 0},
      {"names without luid_ are pooled under one key",
       {{engine("pid_1_eng_0_engtype_3D"), rate(30)}, {engine("pid_2_eng_0_engtype_3D"), rate(25)}, {engine(3, kLuidA), rate(40)}},
       55.0f, 0, 0},
      {"an instance without valid data is passed over",
       {{engine(1, kLuidA), {{"value", 90}, {"rate", true}, {"status", "0xC0000BBA"}}}, {engine(2, kLuidA), rate(10)}}, 10.0f, 0, 0},
      {"memory of all adapters adds up",
       {{dedicated(kLuidA), 2147483648.0}, {dedicated(kLuidB), 1073741824.0}, {shared(kLuidA), 1000}, {shared(kLuidB), 24}},
       0.0f, 3221225472ull, 1024},
      {"no engine at work", json::object(), 0.0f, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The declarations stay in place beside the instances of the row. This is why the row without
    // engines gives 0 and not std::nullopt: the counters exist and there is just nothing to add
    // up.
    json counters = gpu_counters();
    counters.update(r.counters);
    TestPc pc(machine_with(counters));
    const MetricsSample s = sample_once(pc);
    EXPECT_EQ(s.gpuUsage, r.usage);
    EXPECT_EQ(s.gpuDedicatedUsed, r.dedicated_used);
    EXPECT_EQ(s.gpuSharedUsed, r.shared_used);
  }
}

TEST(GpuUsage, AllThreeCountersOrNone) {
  json counters = gpu_counters();
  // One missing counter of the three is enough to give up the graphics part, even though an engine
  // at 50 percent could still be read.
  counters.erase("\\GPU Adapter Memory(*)\\Shared Usage");
  counters.erase(dedicated(kLuidA));
  counters[engine(1, kLuidA)] = rate(50);
  TestPc pc(machine_with(counters));
  MetricsSampler sampler = open_metrics_sampler(*pc);
  EXPECT_FALSE(sampler.gpu);
  EXPECT_EQ(pc->sim_counters().open_queries(), 0u);  // closed again, and no processor query either
  // Sampling has to work without the graphics query, and it reports the three values as absent
  // rather than as 0.
  const MetricsSample s = sample_metrics(*pc, sampler);
  EXPECT_EQ(s.gpuUsage, std::nullopt);
  EXPECT_EQ(s.gpuDedicatedUsed, std::nullopt);
  EXPECT_EQ(s.gpuSharedUsed, std::nullopt);
}

TEST(GpuUsage, ReadFailuresLeaveNone) {
  json counters = gpu_counters();
  counters[engine(1, kLuidA)] = rate(50);
  SCOPED_TRACE("arrays cannot be read");
  // Here the counters exist and fail only when they are read, unlike in the test above. An error
  // must not look like an idle adapter, so the result is std::nullopt and not 0.
  TestPc arrays(machine_with(counters, {{"counter_failures", {{"array", "0xC0000BC6"}}}}));
  MetricsSample s = sample_once(arrays);
  EXPECT_EQ(s.gpuUsage, std::nullopt);
  EXPECT_EQ(s.gpuDedicatedUsed, std::nullopt);

  SCOPED_TRACE("the query cannot be collected");
  TestPc collect(machine_with(counters, {{"counter_failures", {{"collect", "0x800007D5"}}}}));
  s = sample_once(collect);
  EXPECT_EQ(s.gpuUsage, std::nullopt);
  EXPECT_EQ(s.gpuSharedUsed, std::nullopt);
}

TEST(ReadCounterArray, BothCallsAndValidInstancesOnly) {
  // Three engine instances that differ in status: the first has none set, the others carry 1 and
  // an error code. Only the first may come through. The thermal counter is declared without any
  // zone.
  TestPc pc(machine_with({{engine(1, kLuidA), 5},
                          {engine(2, kLuidA), {{"value", 7}, {"status", 1}}},
                          {engine(3, kLuidB), {{"value", 9}, {"status", "0xC0000BBA"}}},
                          {"\\Thermal Zone Information(*)\\High Precision Temperature", nullptr}}));
  platform::Counters& counters = pc->counters();
  const auto query = counters.open_query();
  ASSERT_TRUE(query);
  // The pattern inside the parentheses selects instances by the end of their name. All three
  // engines match it, so the shorter result further down comes from their status and not from the
  // pattern.
  const auto engines = counters.add_english_counter(*query, "\\GPU Engine(*_engtype_3D)\\Utilization Percentage");
  const auto zones = counters.add_english_counter(*query, "\\Thermal Zone Information(*)\\High Precision Temperature");
  ASSERT_TRUE(engines && zones);
  // One collection is enough here because these values are not marked as rates.
  ASSERT_TRUE(counters.collect_query_data(*query));

  const auto items = read_counter_array(counters, *engines);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  // The result is keyed by the instance name alone, without the counter path around it. This is
  // the form that gpu_adapter_key takes.
  EXPECT_EQ(items->front().first, "pid_1_" + std::string(kLuidA) + "_eng_0_engtype_3D");
  EXPECT_EQ(items->front().second, 5.0);

  // A counter without instances is a successful read with an empty list. Only a failed read gives
  // no list at all, so callers can tell the two apart.
  const auto none = read_counter_array(counters, *zones);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  ASSERT_TRUE(counters.close_query(*query));
}

// Processor counters with a thermal sensor of five zones.
json zones(std::initializer_list<double> tenths_kelvin) {
  json c = {{"\\Thermal Zone Information(*)\\High Precision Temperature", nullptr}};
  int n = 0;
  // The values become zones TZ00, TZ01 and so on in the order given. They are in tenths of a
  // kelvin: 3282 is 328.2 K, which is 55.05 degrees Celsius.
  for (const double v : tenths_kelvin) c["\\Thermal Zone Information(\\_TZ.TZ0" + std::to_string(n++) + ")\\High Precision Temperature"] = v;
  return c;
}

TEST(CpuCounters, ClocksLimitAndTemperature) {
  struct Row {
    const char* name;
    json counters;
    json extra;
    std::uint64_t mhz;
    std::uint64_t base_mhz;
    std::optional<float> perf;
    std::optional<float> limit;
    std::optional<float> temperature;
  };
  json all = cpu_counters(125, 3600);
  // In Celsius these are 26.85, 55.05, -0.05, 126.85 and 5.05. The 126.85 is dropped as
  // implausible, which leaves 55.05 as the hottest. It stands in the middle, so taking the first,
  // the last or the plain maximum would fail.
  all.update(zones({3000, 3282, 2731, 4000, 2782}));
  all[kCpuLimitPath] = 100;
  json no_limit = cpu_counters(80, 2500);
  json cold = cpu_counters(100, 3000);
  // -0.05 and 126.85 degrees both lie outside the accepted range, so no temperature remains even
  // though both zones can be read.
  cold.update(zones({2731, 4000}));
  json bad_perf = all;
  // Only the performance value is invalid here; frequency, limit and zones are still good. The
  // sampler is expected to drop them all the same and use the processors' own clock.
  bad_perf[kCpuPerformancePath] = {{"value", 100}, {"rate", true}, {"status", "0xC0000BBA"}};
  json no_frequency = all;
  no_frequency[kCpuFrequencyPath] = 0;
  // The current clock is the frequency times the performance percentage: 3600 * 125 / 100 = 4500
  // and 2500 * 80 / 100 = 2000, while the base clock is the frequency itself. When the frequency
  // is 0 only the two clocks fall back to 2900, and performance, limit and temperature stay. A
  // failing array read costs the temperature alone, since the other counters are read one by one.
  const Row rows[] = {
      {"clock from frequency and performance; the hottest plausible zone", all, {}, 4500, 3600, 125.0f, 100.0f, 55.05f},
      {"no limit counter on this machine", no_limit, {}, 2000, 2500, 80.0f, std::nullopt, std::nullopt},
      {"zones below 5 or from 125 degrees do not count", cold, {}, 3000, 3000, 100.0f, std::nullopt, std::nullopt},
      {"a performance value without valid data drops every processor value", bad_perf, {}, 2900, 2900, std::nullopt,
       std::nullopt, std::nullopt},
      {"a zero frequency falls back to the processors' own clock", no_frequency, {}, 2900, 2900, 125.0f, 100.0f, 55.05f},
      {"the query cannot be collected", all, {{"counter_failures", {{"collect", "0x800007D5"}}}}, 2900, 2900, std::nullopt,
       std::nullopt, std::nullopt},
      {"thermal zones cannot be read", all, {{"counter_failures", {{"array", "0xC0000BC6"}}}}, 4500, 3600, 125.0f, 100.0f,
       std::nullopt},
      {"no processor counters at all", json::object(), {}, 2900, 2900, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(machine_with(r.counters, r.extra));
    const MetricsSample s = sample_once(pc);
    EXPECT_EQ(s.cpuMhz, r.mhz);
    EXPECT_EQ(s.cpuBaseMhz, r.base_mhz);
    EXPECT_EQ(s.cpuPerfPct, r.perf);
    EXPECT_EQ(s.cpuLimitPct, r.limit);
    EXPECT_EQ(s.cpuTempC, r.temperature);
  }
}

TEST(CpuCounters, TheFirstSampleMeasuresFromStartUp) {
  // "% Processor Performance" is a rate: it has a value only after a second collection, so the
  // sampler's own collection at start-up is what gives the first sample its number.
  TestPc pc(machine_with(cpu_counters(110, 3000)));
  const MetricsSample first = sample_once(pc);
  EXPECT_EQ(first.cpuPerfPct, 110.0f);
  // 3000 * 110 / 100. Without a performance value the clock would have fallen back to 2900.
  EXPECT_EQ(first.cpuMhz, 3300u);
}

TEST(ProcessorLoad, PerProcessorSinceThePreviousSample) {
  TestPc pc(machine_with(json::object(), {{"processors", {{"logical", 2}, {"mhz", 2400}, {"usage", 50}}}}));
  MetricsSampler sampler = open_metrics_sampler(*pc);
  // Taken at the very instant the sampler was opened, so the interval is zero and the load must
  // come out as 0 instead of a division by zero.
  const MetricsSample same_instant = sample_metrics(*pc, sampler);
  EXPECT_EQ(same_instant.cpuUsage, 0.0f);  // no time has passed, nothing to measure
  pc.clock().advance(std::chrono::seconds(2));
  const MetricsSample s = sample_metrics(*pc, sampler);
  // The total is the mean of the two processors below: (70 + 30) / 2 = 50.
  EXPECT_NEAR(s.cpuUsage, 50, 0.01);
  ASSERT_EQ(s.cpuPerCore.size(), 2u);
  EXPECT_NEAR(s.cpuPerCore[0], 70, 0.01);  // the simulated PC loads its first processors more
  EXPECT_NEAR(s.cpuPerCore[1], 30, 0.01);

  // This replaces the whole default "processors" object, so there is no clock to fall back to
  // either, and both the list and the clock come out empty without an error.
  TestPc none(machine_with(json::object(), {{"processors", {{"logical", 0}}}}));
  const MetricsSample empty = sample_once(none);
  EXPECT_TRUE(empty.cpuPerCore.empty());
  EXPECT_EQ(empty.cpuMhz, 0u);
}

TEST(Battery, FromThePowerStatus) {
  struct Row {
    const char* name;
    json battery;
    std::optional<BatteryStatus> expected;
  };
  // An unknown charge still gives a status, because the mains state is known. No battery, an
  // unknown battery and a failed read all give std::nullopt.
  const Row rows[] = {
      {"a desktop without a battery", nullptr, std::nullopt},
      {"a laptop on mains at 80 percent", {{"percent", 80}, {"on_ac", true}}, BatteryStatus{80, true}},
      {"a laptop on battery at 64 percent", {{"percent", 64}, {"on_ac", false}}, BatteryStatus{64, false}},
      {"a battery whose charge is unknown", {{"percent", nullptr}, {"on_ac", true}}, BatteryStatus{std::nullopt, true}},
      {"Windows does not know the battery", "unknown", std::nullopt},
      {"the power status cannot be read", {{"percent", 50}, {"fail", 31}}, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"battery", r.battery}});
    // The direct read and the one inside a sample have to agree in each case.
    EXPECT_EQ(read_battery(pc->system_info()), r.expected);
    EXPECT_EQ(sample_once(pc).battery, r.expected);
  }
  EXPECT_EQ(dump_compact(to_json(BatteryStatus{std::nullopt, true})), R"({"percent":null,"onAc":true})");
}

TEST(GpuTemperature, FromTheAdapterWithTheMostDedicatedMemory) {
  auto gpu = [](const char* name, const char* vendor, const char* memory, json extra) {
    json g = {{"name", name}, {"vendor_id", vendor}, {"dedicated", memory}};
    g.update(extra);
    return g;
  };
  struct Row {
    const char* name;
    json gpus;
    std::optional<float> expected;
  };
  // Only a strictly larger memory replaces the adapter chosen so far, so equal sizes keep the
  // first. The software adapter is left out before sizes are compared, or its 64 GiB would win
  // over the 4 GiB card.
  const Row rows[] = {
      {"of two with the same memory the first",
       {gpu("A", "0x10DE", "8 GiB", {{"temperature_c", 50}}), gpu("B", "0x10DE", "8 GiB", {{"temperature_c", 70}})}, 50.0f},
      {"a larger one later wins",
       {gpu("iGPU", "0x8086", "128 MiB", {{"temperature_c", 45}}), gpu("dGPU", "0x1002", "16 GiB", {{"temperature_c", 61.5}})},
       61.5f},
      {"a software adapter is never the sensor",
       {gpu("Remote", "0x1414", "64 GiB", {{"temperature_c", 30}}), gpu("GPU", "0x10DE", "4 GiB", {{"temperature_c", 55}})}, 55.0f},
      // One adapter in an explicit list: a brace list of one json value is that value to one
      // compiler and a list of it to another.
      {"a reading of 0 means no sensor", json::array({gpu("GPU", "0x10DE", "4 GiB", json::object())}), std::nullopt},
      {"the performance query fails",
       json::array({gpu("GPU", "0x10DE", "4 GiB", {{"temperature_c", 55}, {"perf_query_fails", true}})}), std::nullopt},
      {"the adapter cannot be opened",
       json::array({gpu("GPU", "0x10DE", "4 GiB", {{"temperature_c", 55}, {"kmt_open_fails", true}})}), std::nullopt},
      {"no hardware adapter", json::array(), std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"gpus", r.gpus}});
    EXPECT_EQ(sample_once(pc).gpuTempC, r.expected);
    // The handle opened for the temperature query has to be closed again on each path, including
    // the one where the query fails after a successful open.
    EXPECT_EQ(pc->sim_graphics().open_kmt_handles(), 0u);
  }
}

TEST(MetricsSample, JsonForm) {
  json counters = cpu_counters(125, 3600);
  counters.update(gpu_counters());
  counters[engine(1, kLuidA)] = rate(12.5);
  counters[dedicated(kLuidA)] = 1073741824.0;
  counters[shared(kLuidA)] = 1048576;
  TestPc pc(machine_with(counters, {{"memory", {{"total", "16 GiB"}, {"load_pct", 25}}},
                                    {"gpus", json::array({{{"name", "GPU"}, {"vendor_id", "0x10DE"}, {"temperature_c", 52.3}}})},
                                    {"battery", {{"percent", 80}, {"on_ac", true}}}}));
  // The text fixes key order and number format as well as values. The timestamp is the test epoch
  // plus the two seconds of sample_once, and 25 percent of 16 GiB gives 4294967296 bytes in use.
  // The temperature must print as 52.3; a float simply widened to double would print as
  // 52.29999923706055. The limit and processor temperature are null because this machine declares
  // no counters for them.
  EXPECT_EQ(dump_compact(to_json(sample_once(pc))),
            R"({"timestamp":1709294402000,"cpuUsage":0.0,"cpuPerCore":[0.0,0.0],"cpuMhz":4500,"cpuBaseMhz":3600,)"
            R"("cpuPerfPct":125.0,"cpuLimitPct":null,"cpuTempC":null,"gpuTempC":52.3,"ramUsed":4294967296,)"
            R"("ramTotal":17179869184,"gpuUsage":12.5,"gpuDedicatedUsed":1073741824,"gpuSharedUsed":1048576,)"
            R"("battery":{"percent":80,"onAc":true}})");

  TestPc bare(json::object());
  const json nothing = to_json(sample_once(bare));
  // Absent values keep their key and are written as null. at() throws when a key is missing, so
  // leaving one out would fail here too.
  for (const char* key : {"cpuPerfPct", "cpuLimitPct", "cpuTempC", "gpuTempC", "gpuUsage", "gpuDedicatedUsed", "gpuSharedUsed", "battery"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(nothing.at(key).is_null());
  }
}

TEST(MetricsSample, LiveValuesMoveWithTheClockAndRepeat) {
  TestPc a(testing::machine_file("default.json"));
  TestPc b(testing::machine_file("default.json"));
  MetricsSampler sa = open_metrics_sampler(*a);
  MetricsSampler sb = open_metrics_sampler(*b);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    // Both clocks move in step, because the whole JSON text is compared, timestamp included.
    a.clock().advance(std::chrono::seconds(2));
    b.clock().advance(std::chrono::seconds(2));
    const std::string first = dump_compact(to_json(sample_metrics(*a, sa)));
    EXPECT_EQ(first, dump_compact(to_json(sample_metrics(*b, sb))));
    seen.push_back(first);
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);

  const MetricsSample s = sample_metrics(*a, sa);
  // Has to be an ASSERT: the lines below dereference these optionals.
  ASSERT_TRUE(s.gpuUsage && s.cpuTempC && s.gpuTempC && s.cpuPerfPct);
  EXPECT_GT(*s.gpuUsage, 0);
  EXPECT_LT(*s.gpuUsage, 30);
  EXPECT_GT(*s.cpuTempC, 40);  // the desktop's bogus 27.85 degree zone is not the hottest
  EXPECT_EQ(s.cpuPerCore.size(), 12u);
  EXPECT_EQ(s.battery, std::nullopt);
}

TEST(UnixMillis, RoundsDownAndStartsAt1970) {
  using std::chrono::system_clock;
  // 1999.999 ms is cut to 1999. A time before 1970 gives 0, where an unsigned conversion would
  // wrap to a huge number.
  EXPECT_EQ(platform::unix_millis(system_clock::time_point(std::chrono::microseconds(1999999))), 1999u);
  EXPECT_EQ(platform::unix_millis(system_clock::time_point(std::chrono::seconds(-5))), 0u);
  EXPECT_EQ(platform::unix_millis(system_clock::time_point(testing::kTestEpoch)), 1709294400000u);
}

}  // namespace
}  // namespace quorvel
