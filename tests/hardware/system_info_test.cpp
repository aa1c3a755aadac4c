/*
 * Checks the one-time description of a PC: Windows name and build, processor, memory, graphics
 * adapters, battery and uptime. The two text helpers are tested alone first, then
 * collect_system_info on simulated machines, complete ones as well as ones whose sources fail. A
 * sampler has to be opened before each collection, because the collection takes it as an argument
 * and also updates its adapter list. A source that fails must cost only its own fields.
 */
#include <gtest/gtest.h>

#include "support/test_pc.hpp"
#include "hardware/system_info.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

constexpr const char* kCurrentVersion = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

TEST(WindowsProductName, Windows11FromBuild22000) {
  struct Row {
    const char* product;
    std::optional<std::uint32_t> build;
    const char* expected;
  };
  // The name changes from build 22000 on, and an unknown build leaves it alone. The later rows fix
  // which occurrences change: a "Windows 10" at the very end of the text stays, while two in a row
  // at the start both become "Windows 11".
  const Row rows[] = {
      {"Windows 10 Pro", 22000, "Windows 11 Pro"},
      {"Windows 10 Home Single Language", 26100, "Windows 11 Home Single Language"},
      {"Windows 10 Pro", 21999, "Windows 10 Pro"},
      {"Windows 10 Pro", 19045, "Windows 10 Pro"},
      {"Windows 10 Pro", std::nullopt, "Windows 10 Pro"},
      {"Microsoft Windows 10", 22631, "Microsoft Windows 10"},
      {"Windows 10 Pro for Workstations Windows 10", 22631, "Windows 11 Pro for Workstations Windows 10"},
      {"Windows 10 Windows 10 X", 22631, "Windows 11 Windows 11 X"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.product);
    EXPECT_EQ(windows_product_name(r.product, r.build), r.expected);
  }
}

TEST(ParseU32Decimal, DigitsAndOnePlusOnly) {
  // The whole text has to be a number, so spaces, a decimal point or a second plus reject it.
  // 4294967295 is the largest value that fits in 32 bits; one more gives std::nullopt instead of
  // wrapping to 0.
  const std::pair<const char*, std::optional<std::uint32_t>> rows[] = {
      {"22000", 22000u}, {"+22000", 22000u}, {"0", 0u}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"22000.1", std::nullopt}, {" 22000", std::nullopt}, {"22000 ", std::nullopt}, {"-1", std::nullopt},
      {"+", std::nullopt}, {"", std::nullopt}, {"++1", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_u32_decimal(text), expected);
  }
}

TEST(CollectSystemInfo, AWellKnownPc) {
  TestPc pc(testing::machine_file("laptop-hybrid.json"), /*admin=*/true);
  MetricsSampler sampler = open_metrics_sampler(*pc);
  // One millisecond short of five seconds: from a whole-second uptime, rounding down adds 4 to
  // uptimeSecs, while rounding to the nearest would add 5.
  pc.clock().advance(std::chrono::milliseconds(4999));
  EXPECT_EQ(dump_pretty(to_json(collect_system_info(*pc, sampler))), R"({
  "osName": "Windows 11 Home Single Language",
  "osVersion": "22621",
  "hostName": "Notebook-Ana",
  "cpuName": "12th Gen Intel(R) Core(TM) i7-12700H",
  "cpuPhysicalCores": 14,
  "cpuLogicalCores": 20,
  "ramTotal": 17179869184,
  "gpus": [
    {
      "name": "Intel(R) Iris(R) Xe Graphics",
      "vendor": "Intel",
      "dedicatedMemory": 134217728,
      "sharedMemory": 8482560409,
      "hagsSupported": false,
      "hagsEnabled": false,
      "outputs": 1
    },
    {
      "name": "NVIDIA GeForce RTX 3060 Laptop GPU",
      "vendor": "NVIDIA",
      "dedicatedMemory": 6442450944,
      "sharedMemory": 8482560409,
      "hagsSupported": true,
      "hagsEnabled": true,
      "outputs": 0
    }
  ],
  "isAdmin": true,
  "battery": {
    "percent": 64,
    "onAc": false
  },
  "uptimeSecs": 190804
})");
}

TEST(CollectSystemInfo, EveryFallback) {
  // The registry holds no values here, which gives the plain name "Windows" and an empty version.
  // The other fallbacks differ by field: the physical core count and the battery become null, the
  // memory total 0, the host name an empty text and the adapter list an empty array.
  TestPc pc(json{{"host_name", {{"fail", 1}}},
             {"processors", {{"logical", 0}, {"topology_fail", 1}}},
             {"memory", {{"fail", 1}}},
             {"battery", {{"fail", 31}}},
             {"dxgi_fails", "0x80004005"}});
  MetricsSampler sampler = open_metrics_sampler(*pc);
  EXPECT_EQ(dump_compact(to_json(collect_system_info(*pc, sampler))),
            R"({"osName":"Windows","osVersion":"","hostName":"","cpuName":"Processador desconhecido",)"
            R"("cpuPhysicalCores":null,"cpuLogicalCores":0,"ramTotal":0,"gpus":[],"isAdmin":false,"battery":null,)"
            R"("uptimeSecs":18000})");
}

TEST(CollectSystemInfo, ProductNameAndBuildAsStored) {
  struct Row {
    const char* name;
    json values;
    const char* os_name;
    const char* os_version;
  };
  // The version is the stored text as it is, while the name depends on that text being a number.
  // "22000.1" is therefore shown as the version but does not turn the name into Windows 11. A
  // build stored as a number is not read at all, so 22631 gives neither a version nor the newer
  // name.
  const Row rows[] = {
      {"build 22000", {{"ProductName", "Windows 10 Pro"}, {"CurrentBuildNumber", "22000"}}, "Windows 11 Pro", "22000"},
      {"build 19045", {{"ProductName", "Windows 10 Pro"}, {"CurrentBuildNumber", "19045"}}, "Windows 10 Pro", "19045"},
      {"a build with a decimal point is no number",
       {{"ProductName", "Windows 10 Pro"}, {"CurrentBuildNumber", "22000.1"}}, "Windows 10 Pro", "22000.1"},
      {"a build stored as a number is not text", {{"ProductName", "Windows 10 Pro"}, {"CurrentBuildNumber", 22631}},
       "Windows 10 Pro", ""},
      {"no product name", {{"CurrentBuildNumber", "22631"}}, "Windows", "22631"},
      {"no build", {{"ProductName", "Windows 10 Home"}}, "Windows 10 Home", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"registry", {{kCurrentVersion, r.values}}}});
    MetricsSampler sampler = open_metrics_sampler(*pc);
    const SystemInfo info = collect_system_info(*pc, sampler);
    EXPECT_EQ(info.osName, r.os_name);
    EXPECT_EQ(info.osVersion, r.os_version);
  }
}

TEST(CollectSystemInfo, OneFailingSourceLeavesTheOthers) {
  json machine = testing::machine_file("default.json");
  // Only the physical core count depends on this call; the logical count and the processor name
  // have to survive it.
  machine["processors"]["topology_fail"] = 1;
  TestPc pc(machine);
  MetricsSampler sampler = open_metrics_sampler(*pc);
  const SystemInfo info = collect_system_info(*pc, sampler);
  EXPECT_EQ(info.cpuPhysicalCores, std::nullopt);
  EXPECT_EQ(info.cpuLogicalCores, 12u);
  EXPECT_EQ(info.cpuName, "AMD Ryzen 5 5600X 6-Core Processor");
  EXPECT_EQ(info.osName, "Windows 11 Pro");
  EXPECT_EQ(info.hostName, "DESKTOP-GAMER");
  EXPECT_EQ(info.gpus.size(), 1u);
  EXPECT_EQ(info.battery, std::nullopt);
}

TEST(CollectSystemInfo, RefreshesTheSamplersAdapterList) {
  TestPc pc(testing::machine_file("desktop-healthy.json"));
  MetricsSampler sampler = open_metrics_sampler(*pc);
  ASSERT_EQ(sampler.adapters.size(), 1u);
  sampler.adapters.clear();  // as if the adapter had been installed after start-up
  const SystemInfo info = collect_system_info(*pc, sampler);
  ASSERT_EQ(info.gpus.size(), 1u);
  EXPECT_EQ(info.gpus[0].name, "AMD Radeon RX 7800 XT");
  // The collection writes the list it found back into the sampler, so the sampler has the adapter
  // without being opened again.
  EXPECT_EQ(sampler.adapters, info.gpus);
}

TEST(CollectSystemInfo, MemoryAsTheSamplerLastMeasuredIt) {
  TestPc pc(json{{"memory", {{"total", "8 GiB"}}}});
  MetricsSampler sampler = open_metrics_sampler(*pc);
  // No sample is taken first, so the total must be available with a sampler that has only been
  // opened. The ull suffix is needed because 8 << 30 does not fit in an int.
  EXPECT_EQ(collect_system_info(*pc, sampler).ramTotal, 8ull << 30);
}

}  // namespace
}  // namespace quorvel
