/*
 * Covers the way from raw hardware facts to a Resizable BAR verdict: the GPU series in an
 * adapter's name, the Windows build in the registry, the output of nvidia-smi, the state of each
 * large adapter, and the verdict that draws on them. Apart from the series names, which are plain
 * strings, a test describes a machine in JSON, starts a simulated PC from it and compares the
 * answer. Sources that fail or can't be read are expected to give an empty optional, 0, an empty
 * list or "unknown".
 */
#include <gtest/gtest.h>

#include "hardware/gpu_series.hpp"
#include "hardware/hardware_report.hpp"
#include "hardware/nvidia_smi.hpp"
#include "hardware/rebar_probe.hpp"
#include "hardware/windows_build.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

constexpr const char* kSystemSmi = "C:\\Windows\\System32\\nvidia-smi.exe";
constexpr const char* kNvsmiSmi = "C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe";
// The canned answers are registered under these exact arguments, so a change to either query in
// the program has to be repeated here.
const std::vector<std::string> kCsvArgs = {"--query-gpu=name,enforced.power.limit,power.max_limit",
                                           "--format=csv,noheader,nounits"};
const std::vector<std::string> kMemoryArgs = {"-q", "-d", "MEMORY"};

json gpu(const char* name, const char* vendor, const char* memory, json extra = json::object()) {
  json g = {{"name", name}, {"vendor_id", vendor}, {"dedicated", memory}};
  g.update(extra);
  return g;
}

// A memory report as nvidia-smi prints it: the frame buffer's totals first, then BAR1's.
std::string memory_report(const std::string& bar1_total_line) {
  // Both sections have a line called Total. With 12288 in the first, a reader that took the first
  // Total instead of the one under BAR1 would give a plainly different number.
  return "\r\n==============NVSMI LOG==============\r\n\r\nAttached GPUs : 1\r\nGPU 00000000:01:00.0\r\n"
         "    FB Memory Usage\r\n        Total                             : 12288 MiB\r\n"
         "        Used                              : 1024 MiB\r\n"
         "    BAR1 Memory Usage\r\n" +
         bar1_total_line + "\r\n        Used                              : 1 MiB\r\n";
}

TEST(GpuSeries, NamesOfTheThreeFamilies) {
  struct Row {
    const char* name;
    std::optional<std::uint32_t> nvidia;
    std::optional<std::uint32_t> radeon;
  };
  // The NVIDIA series is the model number without its last two digits: 1650 gives 16 and 970 gives
  // 9. For Radeon it is the first of four digits after RX, so 6800 gives 6 and 580 gives nothing.
  // Both functions see every name, so the rows also show that neither answers for the other's
  // cards.
  const Row rows[] = {
      {"NVIDIA GeForce GTX 1650 SUPER", 16, std::nullopt},
      {"NVIDIA GeForce GT 1030", 10, std::nullopt},
      {"NVIDIA GeForce GTX 970", 9, std::nullopt},
      {"NVIDIA GeForce RTX 4090", 40, std::nullopt},
      {"NVIDIA GeForce RTX 3060 Laptop GPU", 30, std::nullopt},
      {"nvidia geforce rtx 3080", 30, std::nullopt},
      {"NVIDIA RTX A4000", std::nullopt, std::nullopt},  // a letter right after RTX
      {"NVIDIA Quadro P2000", std::nullopt, std::nullopt},
      {"AMD Radeon RX 6800 XT", std::nullopt, 6},
      {"AMD Radeon RX 7900 XTX", std::nullopt, 7},
      {"AMD Radeon RX 9070", std::nullopt, 9},
      {"AMD Radeon RX 580", std::nullopt, std::nullopt},  // three digits
      {"AMD Radeon RX Vega 64", std::nullopt, std::nullopt},
      {"AMD Radeon(TM) Graphics", std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(nvidia_series(r.name), r.nvidia);
    EXPECT_EQ(radeon_series(r.name), r.radeon);
  }
}

TEST(WindowsBuild, ReadsTheBuildStrictly) {
  struct Row {
    const char* name;
    json build;
    std::uint32_t expected;
  };
  // Blanks at the ends and a plus sign are accepted, but anything else after the digits voids the
  // whole value: 22000.1 gives 0, not 22000. 4294967296 is one more than 32 bits can hold.
  // DisplayVersion is still expected as 23H2 in each row, so a bad build doesn't cost the other
  // field.
  const Row rows[] = {
      {"a number as text", "22631", 22631},      {"blanks around it", " 22000 ", 22000},
      {"a leading plus", "+26100", 26100},       {"a revision after it", "22000.1", 0},
      {"stored as a DWORD", {{"dword", 22000}}, 0}, {"too large", "4294967296", 0},
      {"empty", "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"registry",
                    {{"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", {{"CurrentBuild", r.build}, {"DisplayVersion", "23H2"}}}}}});
    EXPECT_EQ(windows_build(pc->registry()), (WindowsVersion{r.expected, "23H2"}));
  }
  TestPc bare(json::object());
  EXPECT_EQ(windows_build(bare->registry()), WindowsVersion{});
}

TEST(NvidiaSmi, RunsTheFirstCopyThatIsAFile) {
  struct Row {
    const char* name;
    json files;
    std::optional<std::string> answer;
  };
  // Both programs have a canned answer in every row and just the files differ, so the text
  // returned tells which copy was run. It comes back with its line ending, untrimmed. A trailing
  // backslash in a path makes a folder in the simulated PC.
  const Row rows[] = {
      {"both: the system folder's", {{kSystemSmi, "x"}, {kNvsmiSmi, "x"}}, "system32\r\n"},
      {"only NVIDIA's folder", {{kNvsmiSmi, "x"}}, "nvsmi\r\n"},
      {"a folder of that name is passed over", {{std::string(kSystemSmi) + "\\", {{"dir", true}}}, {kNvsmiSmi, "x"}}, "nvsmi\r\n"},
      {"neither", json::object(), std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(json{{"files", r.files},
                   {"tools", {{{"program", kSystemSmi}, {"stdout", "system32\r\n"}}, {{"program", kNvsmiSmi}, {"stdout", "nvsmi\r\n"}}}}});
    EXPECT_EQ(run_nvidia_smi(*pc, {"-L"}), r.answer);
  }
}

TEST(NvidiaSmi, Query) {
  struct Row {
    const char* name;
    json csv;     // the canned answer to the csv query
    json memory;  // and to the memory report
    std::optional<NvidiaSmiInfo> info;
  };
  // With two cards listed, the first line supplies the name and limits. Numbers are read
  // leniently: "220 W" gives 220 and 16384.5 MiB is cut to 16384, while [N/A] leaves that field
  // empty. The two runs don't weigh the same: a failed memory report costs the BAR1 size alone,
  // but a csv query that fails or prints nothing leaves no result at all.
  const Row rows[] = {
      {"name, limits and BAR1",
       {{"stdout", "NVIDIA GeForce RTX 4070, 200.00, 220.00\r\nNVIDIA GeForce RTX 3060, 170.00, 212.00\r\n"}},
       {{"stdout", memory_report("        Total                             : 256 MiB")}},
       NvidiaSmiInfo{"NVIDIA GeForce RTX 4070", 200.0, 220.0, 256}},
      {"limits that are not numbers", {{"stdout", "NVIDIA GeForce RTX 3060 Laptop GPU, [N/A], [N/A]\r\n"}},
       {{"stdout", memory_report("        Total : 16384.5 MiB")}},
       NvidiaSmiInfo{"NVIDIA GeForce RTX 3060 Laptop GPU", std::nullopt, std::nullopt, 16384}},
      {"a line without a comma", {{"stdout", "NVIDIA GeForce GTX 1080\n"}}, {{"stdout", "no BAR1 section here\r\n"}},
       NvidiaSmiInfo{"NVIDIA GeForce GTX 1080", std::nullopt, std::nullopt, std::nullopt}},
      {"the memory report fails", {{"stdout", "NVIDIA GeForce RTX 4070, 200, 220 W"}}, {{"exit", 2}},
       NvidiaSmiInfo{"NVIDIA GeForce RTX 4070", 200.0, 220.0, std::nullopt}},
      {"an unreadable BAR1 total", {{"stdout", "NVIDIA GeForce RTX 4070, 200.00, 220.00\r\n"}},
       {{"stdout", memory_report("        Total : N/A")}}, NvidiaSmiInfo{"NVIDIA GeForce RTX 4070", 200.0, 220.0, std::nullopt}},
      {"an exit code other than 0, whatever it printed", {{"stdout", "NVIDIA GeForce RTX 4070, 200, 220"}, {"exit", 9}},
       {{"stdout", memory_report("Total : 256 MiB")}}, std::nullopt},
      {"no output", {{"stdout", ""}}, {{"stdout", memory_report("Total : 256 MiB")}}, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows are const, so the answers are copied before the program and arguments are added
    // that tell the two runs apart.
    json csv = r.csv;
    csv["program"] = kSystemSmi;
    csv["args"] = kCsvArgs;
    json memory = r.memory;
    memory["program"] = kSystemSmi;
    memory["args"] = kMemoryArgs;
    TestPc pc(json{{"files", {{kSystemSmi, "x"}}}, {"tools", {csv, memory}}});
    EXPECT_EQ(query_nvidia_smi(*pc), r.info);
  }
}

// The simulated PC's own tool, as the program reads it.
TEST(NvidiaSmi, TheSimulatedTool) {
  struct Row {
    const char* machine;
    std::optional<NvidiaSmiInfo> info;
  };
  const Row rows[] = {
      {"default.json", NvidiaSmiInfo{"NVIDIA GeForce RTX 3060", 170.0, 212.0, 256}},
      {"laptop-hybrid.json", NvidiaSmiInfo{"NVIDIA GeForce RTX 3060 Laptop GPU", 130.0, 140.0, 8192}},
      {"desktop-legacy.json", NvidiaSmiInfo{"NVIDIA GeForce GTX 750 Ti", 38.5, 38.5, 256}},  // in NVIDIA's folder
      {"desktop-healthy.json", std::nullopt},  // no NVIDIA card, no tool
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.machine);
    TestPc pc(testing::machine_file(r.machine));
    EXPECT_EQ(query_nvidia_smi(*pc), r.info);
  }
  // Replaces the tool's whole entry with a failing exit code. A tool that is there but fails must
  // look the same as no tool.
  json broken = testing::machine_file("default.json");
  broken["nvidia_smi"] = {{"exit", 9}};
  TestPc pc(broken);
  EXPECT_EQ(query_nvidia_smi(*pc), std::nullopt);
}

TEST(RebarStates, ExaminesLargeHardwareAdaptersOnRecentBuilds) {
  // The first two entries sit on either side of the size limit: 511 MiB is left out, 512 MiB is
  // examined. The last one is large enough but is left out as a software adapter. Of the others, a
  // failing Direct3D 12 device or an unknown options query gives unknown, even where rebar is
  // true.
  const json adapters = json::array({
      gpu("Intel(R) UHD Graphics 770", "0x8086", "511 MiB"),
      gpu("Intel(R) Arc(TM) A380", "0x8086", "512 MiB", {{"rebar", true}}),
      gpu("AMD Radeon RX 6800 XT", "0x1002", "16 GiB"),
      gpu("NVIDIA GeForce RTX 4070", "0x10DE", "12 GiB", {{"d3d12_fails", "0x887A0004"}}),
      gpu("AMD Radeon RX 7600", "0x1002", "8 GiB", {{"rebar", true}, {"options16_unknown", true}}),
      gpu("Software", "0x10DE", "8 GiB", {{"software", true}}),
  });
  TestPc pc(json{{"gpus", adapters}});
  const auto names_and_states = [](const std::vector<RebarStatus>& list) {
    std::vector<std::pair<std::string, RebarState>> out;
    for (const RebarStatus& s : list) out.emplace_back(s.name, s.state);
    return out;
  };
  using S = RebarState;
  EXPECT_EQ(names_and_states(rebar_states(pc->graphics(), 26100)),
            (std::vector<std::pair<std::string, S>>{{"Intel(R) Arc(TM) A380", S::active},
                                                     {"AMD Radeon RX 6800 XT", S::inactive},
                                                     {"NVIDIA GeForce RTX 4070", S::unknown},
                                                     {"AMD Radeon RX 7600", S::unknown}}));
  // One build lower the same four adapters are still listed, but none has a known state, not even
  // those that were active or inactive before.
  EXPECT_EQ(names_and_states(rebar_states(pc->graphics(), 26099)),
            (std::vector<std::pair<std::string, S>>{{"Intel(R) Arc(TM) A380", S::unknown},
                                                     {"AMD Radeon RX 6800 XT", S::unknown},
                                                     {"NVIDIA GeForce RTX 4070", S::unknown},
                                                     {"AMD Radeon RX 7600", S::unknown}}));
  EXPECT_EQ(rebar_states(pc->graphics(), 26100).front().vendor, "Intel");

  // When DXGI itself fails there are no adapters to report on, so the list is empty rather than
  // full of unknown states.
  TestPc no_dxgi(json{{"gpus", adapters}, {"dxgi_fails", "0x887A0004"}});
  EXPECT_TRUE(rebar_states(no_dxgi->graphics(), 26100).empty());
}

TEST(RebarVerdict, FirstLargeAdapterDecides) {
  struct Row {
    const char* name;
    json gpus;
    std::string build;
    json nvidia_smi;
    const char* verdict;
  };
  const json no_smi = {{"location", "none"}};
  // NVIDIA cards are judged by series and by the BAR1 size from nvidia-smi, so an RTX 3060 gets
  // its answer on build 22631. Without the tool it is unknown even on 26100: the graphics query
  // used for other vendors is no fallback. Radeon and Arc cards depend on that query and so on
  // build 26100. Unsupported is for cards ruled out by series or vendor, whereas a PC with no
  // adapter of 512 MiB gives unknown.
  const Row rows[] = {
      {"no adapter of 512 MiB", json::array({gpu("Intel(R) UHD Graphics 630", "0x8086", "128 MiB")}), "26100", nullptr, "unknown"},
      {"a GeForce GTX 1080", json::array({gpu("NVIDIA GeForce GTX 1080", "0x10DE", "8 GiB")}), "26100", nullptr, "unsupported"},
      {"an RTX 3060 with a BAR1 of 256 MiB", json::array({gpu("NVIDIA GeForce RTX 3060", "0x10DE", "12 GiB")}), "22631",
       nullptr, "off"},
      {"an RTX 3060 with Resizable BAR", json::array({gpu("NVIDIA GeForce RTX 3060", "0x10DE", "12 GiB", {{"rebar", true}})}),
       "22631", nullptr, "on"},
      {"an RTX 3060 without nvidia-smi", json::array({gpu("NVIDIA GeForce RTX 3060", "0x10DE", "12 GiB")}), "26100", no_smi,
       "unknown"},
      {"a Radeon RX 580", json::array({gpu("AMD Radeon RX 580 Series", "0x1002", "8 GiB")}), "26100", nullptr, "unsupported"},
      {"an RX 6800 XT before build 26100", json::array({gpu("AMD Radeon RX 6800 XT", "0x1002", "16 GiB", {{"rebar", true}})}),
       "22631", nullptr, "unknown"},
      {"an RX 6800 XT on build 26100", json::array({gpu("AMD Radeon RX 6800 XT", "0x1002", "16 GiB", {{"rebar", true}})}),
       "26100", nullptr, "on"},
      {"an Arc without it", json::array({gpu("Intel(R) Arc(TM) A770 Graphics", "0x8086", "16 GiB")}), "26100", nullptr, "off"},
      {"another vendor", json::array({gpu("Moore Threads MTT S80", "0x1ED5", "16 GiB")}), "26100", nullptr, "unsupported"},
      {"the small integrated adapter is passed over",
       json::array({gpu("Intel(R) UHD Graphics 770", "0x8086", "128 MiB"),
                    gpu("AMD Radeon RX 7800 XT", "0x1002", "16 GiB", {{"rebar", true}})}),
       "26100", nullptr, "on"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    json machine = {{"gpus", r.gpus},
                    {"registry", {{"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", {{"CurrentBuild", r.build}}}}}};
    // A null leaves the key out, and the simulated tool then answers to match the gpus list: the
    // same RTX 3060 is off without rebar and on with it. The no_smi value removes the tool.
    if (!r.nvidia_smi.is_null()) machine["nvidia_smi"] = r.nvidia_smi;
    TestPc pc(machine);
    EXPECT_EQ(rebar_verdict(*pc, list_gpu_adapters(pc->graphics())), r.verdict);
  }
}

}  // namespace
}  // namespace quorvel
