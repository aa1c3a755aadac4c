/*
 * Simulated adapters described in JSON go through list_gpu_adapters, and the tests check which
 * ones are kept, in what order and with which values. Vendor naming is tested on its own with
 * plain ids. Several tests also count the kernel handles left open, since reading the scheduling
 * state opens the adapter and must close it again whatever the answer.
 */
#include <gtest/gtest.h>

#include "support/test_pc.hpp"
#include "hardware/gpu_probe.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

// Two ids lead to "AMD", and an id outside the known ones, 0 included, falls to "Outro".
TEST(GpuVendor, ClassesByPciVendorId) {
  const std::pair<std::uint32_t, const char*> rows[] = {
      {0x10DE, "NVIDIA"}, {0x1002, "AMD"}, {0x1022, "AMD"}, {0x8086, "Intel"}, {0x1AE0, "Outro"}, {0x1414, "Outro"}, {0, "Outro"},
  };
  for (const auto& [id, vendor] : rows) {
    // The trace prints the id in decimal, so a failure on 0x10DE shows up as 4318.
    SCOPED_TRACE(id);
    EXPECT_EQ(gpu_vendor_name(id), vendor);
  }
}

// Three of the six adapters survive. The software one is dropped in spite of its NVIDIA id, and so
// are the one whose description cannot be read and the remote display adapter. The survivors keep
// their relative order.
TEST(ListGpuAdapters, KeepsHardwareAdaptersInDxgiOrder) {
  TestPc pc(json{{"gpus",
              json::array({
                  {{"name", "Intel(R) UHD Graphics 770"}, {"vendor_id", "0x8086"}, {"dedicated", "128 MiB"}, {"shared", "8 GiB"},
                   {"outputs", {"\\\\.\\DISPLAY1"}}, {"hags", {{"supported", false}, {"enabled", false}}}},
                  {{"name", "Microsoft Remote Display Adapter"}, {"vendor_id", "0x1414"}},
                  {{"name", "Software renderer"}, {"vendor_id", "0x10DE"}, {"software", true}},
                  {{"name", "Unreadable"}, {"vendor_id", "0x1002"}, {"desc_fails", true}},
                  {{"name", "Matrox G200eR2 "}, {"vendor_id", "0x102B"}, {"dedicated", 16777216}, {"shared", 0}},
                  {{"name", "NVIDIA GeForce RTX 4070"}, {"vendor_id", "0x10DE"}, {"dedicated", "12 GiB"}, {"shared", "16 GiB"},
                   {"outputs", {"\\\\.\\DISPLAY2", "\\\\.\\DISPLAY3"}}, {"hags", {{"supported", true}, {"enabled", true}}}},
              })}});
  // Sizes are in bytes, so "128 MiB" becomes 128 << 20, and a plain number such as 16777216 is
  // taken as it is. The last value is the number of outputs. The trailing space in the Matrox name
  // is kept, and an adapter described without "hags" reports false for both states.
  const std::vector<GpuInfo> expected = {
      {"Intel(R) UHD Graphics 770", "Intel", 128ull << 20, 8ull << 30, false, false, 1},
      {"Matrox G200eR2 ", "Outro", 16777216, 0, false, false, 0},
      {"NVIDIA GeForce RTX 4070", "NVIDIA", 12ull << 30, 16ull << 30, true, true, 2},
  };
  EXPECT_EQ(list_gpu_adapters(pc->graphics()), expected);
  EXPECT_EQ(pc->sim_graphics().open_kmt_handles(), 0u);
}

// An empty optional means the state could not be asked, which differs from a query that was tried
// and failed: that one counts as false. In the last row the description says supported, yet the
// answer stays unknown because the adapter never opens.
TEST(ListGpuAdapters, SchedulingStateKnownUnknownOrFalse) {
  struct Row {
    const char* name;
    json adapter;
    std::optional<bool> supported;
    std::optional<bool> enabled;
  };
  const Row rows[] = {
      {"supported and on", {{"hags", {{"supported", true}, {"enabled", true}}}}, true, true},
      {"supported, off", {{"hags", {{"supported", true}, {"enabled", false}}}}, true, false},
      {"the capability query fails: both false", {{"hags", "query_fails"}}, false, false},
      {"cannot be opened by its LUID: both unknown", {{"kmt_open_fails", true}, {"hags", {{"supported", true}}}},
       std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    json adapter = {{"name", "GPU"}, {"vendor_id", "0x1002"}};
    // The row's keys are merged into a minimal adapter, so only the scheduling part differs
    // between rows.
    adapter.update(r.adapter);
    TestPc pc(json{{"gpus", json::array({adapter})}});
    const auto gpus = list_gpu_adapters(pc->graphics());
    ASSERT_EQ(gpus.size(), 1u);
    EXPECT_EQ(gpus[0].hagsSupported, r.supported);
    EXPECT_EQ(gpus[0].hagsEnabled, r.enabled);
    // This holds for the failing query as well: the handle was opened before the query and has to
    // be closed on that path too.
    EXPECT_EQ(pc->sim_graphics().open_kmt_handles(), 0u);
  }
}

TEST(ListGpuAdapters, NothingToList) {
  SCOPED_TRACE("only the basic render driver");
  TestPc bare(json::object());
  EXPECT_TRUE(list_gpu_adapters(bare->graphics()).empty());

  // The first trace is still in scope, so a failure below prints both texts and the last one
  // pushed tells the case.
  SCOPED_TRACE("no DXGI factory");
  // A real adapter is described here, so the empty list can only come from the failed factory,
  // which yields no adapters instead of an error.
  TestPc broken(json{{"dxgi_fails", "0x80004005"}, {"gpus", json::array({{{"name", "GPU"}, {"vendor_id", "0x10DE"}}})}});
  EXPECT_TRUE(list_gpu_adapters(broken->graphics()).empty());
}

// The NVIDIA adapter stays in the list with 0 outputs: having no display attached is no reason to
// leave an adapter out.
TEST(ListGpuAdapters, HybridLaptopDrivesItsPanelFromTheIntegratedAdapter) {
  TestPc pc(testing::machine_file("laptop-hybrid.json"));
  const auto gpus = list_gpu_adapters(pc->graphics());
  ASSERT_EQ(gpus.size(), 2u);
  EXPECT_EQ(gpus[0].vendor, "Intel");
  EXPECT_EQ(gpus[0].outputs, 1u);
  EXPECT_EQ(gpus[1].vendor, "NVIDIA");
  EXPECT_EQ(gpus[1].outputs, 0u);
}

TEST(ListGpuAdapters, RecordKeysInOrder) {
  // Memory is written in bytes without scaling, so 8 stays 8, and an unknown scheduling state
  // becomes null, not false.
  EXPECT_EQ(dump_compact(to_json(GpuInfo{"RX 580", "AMD", 8, 4, std::nullopt, std::nullopt, 3})),
            R"({"name":"RX 580","vendor":"AMD","dedicatedMemory":8,"sharedMemory":4,"hagsSupported":null,"hagsEnabled":null,"outputs":3})");
}

}  // namespace
}  // namespace quorvel
