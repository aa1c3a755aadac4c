/*
 * Checks how the display and GPU that matter for latency are picked and how a PC is summed up in a
 * LatencyContext. The choosing functions and the mapping from interface name to registry key are
 * tested alone on small tables. Then read_latency_context runs on whole simulated PCs, where
 * monitor name, refresh rate, VRR verdict and GPU vendor must come out together, with fallbacks
 * for whatever the PC lacks. The last test pins the JSON form of the result.
 */
#include "latency/latency_context.hpp"

#include <gtest/gtest.h>

#include "common/hex.hpp"
#include "platform/sim/sim_edid.hpp"
#include "support/test_pc.hpp"

namespace quorvel::latency {
namespace {

using nlohmann::json;
using testing::machine_file;
using testing::TestPc;

// The device string and the rate each fill two fields, so these rows cannot show which of the two
// a function reads.
DisplayInfo display(const char* device, std::uint32_t hz, bool primary) {
  return DisplayInfo{device, device, primary, 1920, 1080, hz, hz};
}

GpuInfo gpu(const char* name, const char* vendor, std::uint64_t dedicated) {
  GpuInfo g;
  g.name = name;
  g.vendor = vendor;
  g.dedicatedMemory = dedicated;
  return g;
}

// The rate is compared first and the primary flag only breaks ties. When both are equal the later
// display wins, so list order matters.
TEST(ChooseDisplay, FastestThenPrimaryThenLast) {
  struct Row {
    const char* name;
    std::vector<DisplayInfo> displays;
    const char* chosen;
  };
  const Row rows[] = {
      {"the faster secondary", {display("A", 60, true), display("B", 144, false)}, "B"},
      {"equal rates, the primary", {display("A", 144, false), display("B", 144, true)}, "B"},
      {"equal rates, the primary listed first", {display("A", 144, true), display("B", 144, false)}, "A"},
      {"a full tie, the later one", {display("A", 144, false), display("B", 144, false)}, "B"},
      {"none", {}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const DisplayInfo* chosen = choose_display(r.displays);
    // Turns a null pointer on either side into an empty optional and compares the rest as strings;
    // two const char pointers would be compared by address.
    EXPECT_EQ(chosen ? std::optional(chosen->device) : std::nullopt,
              r.chosen ? std::optional<std::string>(r.chosen) : std::nullopt);
  }
}

TEST(ChooseGpu, TheFirstWithItsOwnMemory) {
  // The integrated GPU comes first with 128 MiB (128 << 20), so simply taking the first entry
  // would fail here.
  const std::vector<GpuInfo> laptop{gpu("Intel Iris Xe", "Intel", 128ull << 20), gpu("RTX 3060 Laptop", "NVIDIA", 6ull << 30)};
  EXPECT_EQ(choose_gpu(laptop)->name, "RTX 3060 Laptop");
  // The threshold is inclusive, and the first GPU to reach it wins over a later one with more
  // memory: 512 MiB is chosen ahead of 8 GiB.
  const std::vector<GpuInfo> exactly{gpu("A", "AMD", 512ull << 20), gpu("B", "NVIDIA", 8ull << 30)};
  EXPECT_EQ(choose_gpu(exactly)->name, "A") << "512 MiB counts";
  // When no GPU reaches the threshold, the first in the list is taken, not the largest; only an
  // empty list gives null.
  const std::vector<GpuInfo> small{gpu("A", "Intel", 128ull << 20), gpu("B", "Outro", 64ull << 20)};
  EXPECT_EQ(choose_gpu(small)->name, "A");
  EXPECT_EQ(choose_gpu({}), nullptr);
}

// The name is split at '#' after the prefix. The second and third pieces, the model and the
// instance, become key levels under Enum\DISPLAY, and a trailing GUID is ignored. With fewer than
// three pieces, or without the exact prefix, there is no key.
TEST(MonitorEdidKey, FromTheDeviceInterfaceName) {
  struct Row {
    const char* name;
    std::string interface_name;
    std::optional<std::string> key;
  };
  const Row rows[] = {
      {"a monitor", "\\\\?\\DISPLAY#GSM5BBF#5&2a47c3b1&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
       "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\GSM5BBF\\5&2a47c3b1&0&UID4352\\Device Parameters"},
      {"text before the prefix", "x\\\\?\\DISPLAY#DEL1#1&2#{guid}", "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\DEL1\\1&2\\Device Parameters"},
      {"three pieces are enough", "\\\\?\\DISPLAY#DEL1#1&2", "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\DEL1\\1&2\\Device Parameters"},
      {"two pieces", "\\\\?\\DISPLAY#DEL1", std::nullopt},
      {"no prefix", "MONITOR\\GSM5BBF\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000", std::nullopt},
      {"a prefix without its backslashes", "DISPLAY#GSM5BBF#5&2a47c3b1&0&UID4352#{guid}", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(monitor_edid_key(r.interface_name), r.key);
  }
}

json output(int n, int hz, const json& extra = json::object()) {
  json o = {{"device", "\\\\.\\DISPLAY" + std::to_string(n)},
            {"monitor", "Monitor de teste " + std::to_string(n)},
            {"mode", {{"width", 1920}, {"height", 1080}, {"hz", hz}}}};
  // The merge is shallow: a key in extra replaces the whole default entry, so passing "mode" would
  // drop the width and height set above.
  o.update(extra);
  return o;
}

TEST(ReadLatencyContext, OnSimulatedPcs) {
  const std::string office = hex_encode([] {
    platform::sim::EdidPanel monitor;
    // An office range with no VRR block: the minimum is low enough, but a maximum of 76 Hz falls
    // short of the 100 Hz that would give "maybe".
    monitor.range = std::pair(56u, 76u);
    const auto bytes = platform::sim::build_edid(monitor);
    return std::string(bytes.begin(), bytes.end());
  }());
  const json nvidia = json::array({{{"name", "NVIDIA GeForce RTX 3060"}, {"vendor_id", "0x10DE"}, {"dedicated", "12 GiB"}}});
  // A GPU with plenty of memory but a vendor id outside the recognised ones must leave the vendor
  // text empty.
  const json other_maker =
      json::array({{{"name", "Moore Threads MTT S80"}, {"vendor_id", "0x1ED5"}, {"dedicated", "16 GiB"}}});
  json office_pc = {{"displays", {output(1, 60, {{"edid", {{"id", "DELA0F5"}, {"hex", office}}}})}}};
  office_pc["gpus"] = nvidia;
  struct Row {
    const char* name;
    json machine;
    LatencyContext expected;
  };
  // The expected fields are monitor, refresh rate, VRR and GPU vendor. Without a display the rate
  // falls back to 60 and the name is empty; an output without a monitor device is named by its
  // number. A missing, unreachable or truncated EDID makes VRR "unknown" but keeps name and rate,
  // even where the panel is described as FreeSync.
  const Row rows[] = {
      {"the default PC: a FreeSync monitor held at 60 Hz", machine_file("default.json"),
       {"LG ULTRAGEAR 27GL850", 60, "yes", "NVIDIA"}},
      {"a 240 Hz Adaptive-Sync panel", machine_file("desktop-tweaked.json"), {"AW2723DF", 240, "yes", "NVIDIA"}},
      {"HDMI VRR", machine_file("desktop-healthy.json"), {"AOC Q27G2G4", 144, "yes", "AMD"}},
      {"a laptop panel with a wide range, the dedicated GPU", machine_file("laptop-hybrid.json"),
       {"Tela PnP genérica", 60, "maybe", "NVIDIA"}},
      {"an office panel", office_pc, {"Monitor de teste 1", 60, "unknown", "NVIDIA"}},
      {"a monitor Windows keeps no EDID for", {{"displays", {output(1, 75)}}}, {"Monitor de teste 1", 75, "unknown", ""}},
      {"an interface name without its prefix",
       {{"displays", {output(1, 144, {{"edid", {{"id", "GSM5BBF"}, {"freesync", true}}}, {"monitor_interface", "DISPLAY#GSM5BBF#x#y"}})}}},
       {"Monitor de teste 1", 144, "unknown", ""}},
      {"an EDID shorter than a block",
       {{"displays", {output(1, 144, {{"edid", {{"id", "GSM5BBF"}, {"hex", "00FFFFFFFFFFFF00"}}}})}}},
       {"Monitor de teste 1", 144, "unknown", ""}},
      {"an output without a monitor device",
       json{{"displays", json::array({json{{"device", "\\\\.\\DISPLAY1"},
                                            {"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}}}})}},
       {"Monitor 1", 60, "unknown", ""}},
      {"a GPU of another maker", json{{"displays", json::array()}, {"gpus", other_maker}}, {"", 60, "unknown", ""}},
      {"no display, no GPU", json{{"displays", json::array()}}, {"", 60, "unknown", ""}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gets its own PC, so nothing read or cached for one machine can reach the next.
    TestPc pc(r.machine);
    EXPECT_EQ(read_latency_context(*pc), r.expected);
  }
}

TEST(ReadLatencyContext, RecordKeysInOrder) {
  // Comparing the dumped text pins key order and spelling as well as the values.
  EXPECT_EQ(dump_compact(to_json(LatencyContext{"LG", 144, "maybe", "AMD"})),
            R"({"monitor":"LG","refreshHz":144,"vrr":"maybe","gpuVendor":"AMD"})");
}

}  // namespace
}  // namespace quorvel::latency
