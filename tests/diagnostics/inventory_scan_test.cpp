/*
 * Tests the PC inventory scan at two levels. One test feeds texts straight to read_raw_scan, which
 * turns the script's JSON into a RawScan or into nothing. The others go through TestPc, a
 * simulated PC built from a machine file's JSON, and cover the command line, the answers, failing
 * queries and the time-out. Tests that need other hardware or other tool answers change that JSON
 * before they build the TestPc, since its contents are checked on opening. run_pc_scan reports no
 * error of its own: a scan that goes wrong equals RawScan{}, and the tests compare with that.
 */
#include "diagnostics/inventory_scan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "common/base64.hpp"
#include "common/utf.hpp"
#include "lib/system_tool.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

// The full path, not a bare program name: the command-line test expects exactly this text, and the
// canned tool answers further down are registered under it.
constexpr const char* kPowerShell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

// What the script prints on a small desktop, keys the reader skips included.
constexpr std::string_view kOutput =
    R"({"memory":[{"capacity":8589934592,"speed":3200,"configured":3200,"locator":"ChannelA-DIMM0","bank":"BANK 0","maker":"Kingston","part":"KF432C16BB/8","type":26}],)"
    R"("slots":2,"vbs":2,"servicesRunning":[2],"availableProps":[1,2,3,5,7],)"
    R"("disks":[{"id":"0","name":"Samsung SSD 980 1TB","media":4,"bus":17,"size":1000204886016}],)"
    R"("partitions":[{"letter":"C","disk":"0"}],"volumes":[{"letter":"C","free":107374182400,"size":999653638144}],)"
    R"("gpus":[{"name":"NVIDIA GeForce RTX 4060","driver":"32.0.15.6094","date":"2024-08-14","vendor":"NVIDIA"}],)"
    R"("pagefiles":[{"name":"C:\\pagefile.sys","size":4864}],"autoPagefile":true,"pcType":1,"model":"Dell Inc. XPS 8960",)"
    R"("gpuResets":1,"wheaErrors":0,"unexpectedShutdowns":2,"cpuThrottle":0,)"
    R"("pcieLinks":[{"name":"NVIDIA GeForce RTX 4060","curWidth":8,"maxWidth":8}],"firmware":"UEFI",)"
    R"("pagefilesRead":true,"eventsRead":true})";

// The RawScan that kOutput must give, so the two change together. Keys such as vbs, bank, maker
// and a disk's size have no field here. wheaErrors and cpuThrottle are not set because the output
// has 0 for both, which is also their default.
RawScan expected_scan() {
  RawScan s;
  s.memory = {RawMemory{8589934592, 3200, 3200, "ChannelA-DIMM0", 26}};
  s.slots = 2;
  s.servicesRunning = {2};
  s.availableProps = {1, 2, 3, 5, 7};
  s.disks = {RawDisk{"0", "Samsung SSD 980 1TB", 4, 17}};
  s.partitions = {RawPartition{"C", "0"}};
  s.volumes = {RawVolume{"C", 107374182400, 999653638144}};
  s.gpus = {RawGpu{"NVIDIA GeForce RTX 4060", "2024-08-14", "NVIDIA"}};
  s.pagefiles = {RawPagefile{"C:\\pagefile.sys"}};
  s.autoPagefile = true;
  s.pcType = 1;
  s.model = "Dell Inc. XPS 8960";
  s.gpuResets = 1;
  s.unexpectedShutdowns = 2;
  s.pcieLinks = {RawLink{"NVIDIA GeForce RTX 4060", 8, 8}};
  s.firmware = "UEFI";
  s.pagefilesRead = true;
  s.eventsRead = true;
  return s;
}

// Gives kOutput with the first occurrence of `from` replaced by `to`. A `from` that is not found
// fails the test, since the row would otherwise run on the unchanged output and prove nothing
// about its defect.
std::string with(std::string_view from, std::string_view to) {
  std::string out(kOutput);
  const auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

// The reader takes the script's one object and nothing else: any defect gives none, which the
// scan turns into the empty RawScan.
TEST(InventoryScanReader, ReadsTheScriptsObjectStrictly) {
  const RawScan full = expected_scan();
  // A missing key is no defect: the field keeps its default, here the empty text.
  RawScan no_firmware = full;
  no_firmware.firmware.clear();
  struct Row {
    const char* name;
    std::string output;
    std::optional<RawScan> expected;
  };
  // Rows that expect a RawScan mark what the reader tolerates, rows with nullopt what it refuses.
  // Each refused variant of kOutput carries one defect. The row "memory null", for example, moves
  // the real array to the unknown key "m", so the text stays valid JSON and only the null can be
  // the cause. 4294967296 is 2^32, one more than a 32-bit count holds, while the capacity
  // 8589934592 is larger still and must be read. In "\xC3(" the first byte opens a two-byte UTF-8
  // sequence that "(" cannot complete. The last row has 21 values for 20 fields.
  const Row rows[] = {
      {"the script's line", std::string(kOutput), full},
      {"a line break after it", std::string(kOutput) + "\r\n", full},
      {"white space before it", " \t\r\n" + std::string(kOutput), full},
      {"without firmware", with(R"(,"firmware":"UEFI")", ""), no_firmware},
      {"an unknown key twice", with(R"("slots":2,)", R"("slots":2,"x":null,"x":[1,{"y":2}],)"), full},
      {"the empty object", "{}", RawScan{}},
      {"the fields as an array, the rest at their defaults", R"([[],4])",
       [] {
         // In the array form values go to fields by position: the empty array is memory, the 4 is
         // slots, and fields past the end keep their defaults.
         RawScan s;
         s.slots = 4;
         return s;
       }()},
      {"a byte-order mark", "\xEF\xBB\xBF" + std::string(kOutput), std::nullopt},
      {"a second value after it", std::string(kOutput) + "{}", std::nullopt},
      {"nothing", "", std::nullopt},
      {"PowerShell's error text", "Get-CimInstance : Acesso negado.", std::nullopt},
      {"memory null", with(R"("memory":[{)", R"("memory":null,"m":[{)"), std::nullopt},
      {"a negative speed", with(R"("speed":3200)", R"("speed":-1)"), std::nullopt},
      {"a fractional capacity", with(R"("capacity":8589934592)", R"("capacity":8.5)"), std::nullopt},
      {"a count above 32 bits", with(R"("gpuResets":1)", R"("gpuResets":4294967296)"), std::nullopt},
      {"a number as text", with(R"("pcType":1)", R"("pcType":"1")"), std::nullopt},
      {"a text as number", with(R"("model":"Dell Inc. XPS 8960")", R"("model":5)"), std::nullopt},
      {"a known key twice", with(R"("slots":2,)", R"("slots":2,"slots":4,)"), std::nullopt},
      {"a member's known key twice", with(R"("media":4,)", R"("media":4,"media":3,)"), std::nullopt},
      {"invalid UTF-8 in a text", with("Dell Inc.", "Dell \xC3("), std::nullopt},
      {"an array with too many fields", R"([[],4,[],[],[],[],[],[],[],false,0,"",0,0,0,0,[],"",false,false,1])",
       std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(read_raw_scan(r.output), r.expected);
  }
}

// Looks only at the command the scan starts; the result is dropped here and checked by the tests
// below.
TEST(InventoryScan, RunsTheScriptThroughTheSystemsPowerShell) {
  TestPc pc(testing::machine_file("default.json"));
  (void)run_pc_scan(*pc);
  const auto calls = pc->sim_tools().calls();
  // An ASSERT, because the lines below index calls[0], which must not happen on an empty list.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].program, kPowerShell);
  // Without this flag a console window could appear on the user's screen during a scan.
  EXPECT_EQ(calls[0].creation_flags, platform::CREATE_NO_WINDOW);
  // -EncodedCommand expects Base64 over UTF-16LE, so the UTF-8 script is converted first. In that
  // form quotes, line breaks and non-ASCII letters reach PowerShell without any command-line
  // escaping.
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                                     "-EncodedCommand",
                                                     base64_encode(utf8_to_utf16le_bytes(pc_scan_script_text()))}));
  // Kept with the program as one text ending in a line break, with a few non-ASCII letters.
  EXPECT_TRUE(pc_scan_script_text().ends_with("\n"));
  EXPECT_NE(pc_scan_script_text().find("Inventário"), std::string_view::npos);
}

// The simulated PC answers from its machine file: lettered partitions only, the driver's date
// and provider, a page file Windows manages, the event counts of 30 days capped at 200.
TEST(InventoryScan, TheSimulatedPcAnswersFromItsMachineFile) {
  json machine = testing::machine_file("default.json");
  // The events are chosen around the limits. 250 display resets are cut to 200. The two WHEA
  // entries have different ids and add up to 2 + 1 = 3, the one aged 29.5 days still being inside
  // the 30 days. The Kernel-Power entry is 31 days old and drops out, which leaves 0 unexpected
  // shutdowns. The 3 throttle events are recent and all count.
  machine["hardware"]["events"] = json::array({
      {{"provider", "Display"}, {"id", 4101}, {"count", 250}, {"age_days", 1}},
      {{"provider", "Microsoft-Windows-WHEA-Logger"}, {"id", 19}, {"count", 2}, {"age_days", 29.5}},
      {{"provider", "Microsoft-Windows-WHEA-Logger"}, {"id", 47}, {"count", 1}, {"age_days", 3}},
      {{"provider", "Microsoft-Windows-Kernel-Power"}, {"id", 41}, {"count", 5}, {"age_days", 31}},
      {{"provider", "Microsoft-Windows-Kernel-Processor-Power"}, {"id", 37}, {"count", 3}, {"age_days", 0.2}},
  });
  // An adapter without a driver age and without a PCIe entry: it must stay in the lists, with an
  // empty date and link widths of 0.
  machine["gpus"].push_back({{"name", "Microsoft Basic Display Adapter"}, {"vendor_id", "0x1414"}, {"dedicated", 0},
                             {"driver", {{"version", "10.0.22621.1"}, {"provider", "Microsoft"}}}});
  TestPc pc(machine);
  const RawScan scan = run_pc_scan(*pc);
  EXPECT_EQ(scan.model, "Micro-Star International Co., Ltd. MS-7C91");
  EXPECT_EQ(scan.pcType, 1u);
  EXPECT_EQ(scan.firmware, "UEFI");
  EXPECT_EQ(scan.slots, 4u);
  // Stops the test before memory[0] is read if the count is wrong; volumes below is guarded in the
  // same way.
  ASSERT_EQ(scan.memory.size(), 2u);
  EXPECT_EQ(scan.memory[0], (RawMemory{8589934592, 3200, 3200, "DIMM 0", 26}));
  EXPECT_EQ(scan.servicesRunning, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(scan.availableProps, (std::vector<std::uint32_t>{1, 2, 3, 5, 7}));
  EXPECT_EQ(scan.disks, (std::vector<RawDisk>{{"0", "Samsung SSD 970 EVO Plus 500GB", 4, 17},
                                              {"1", "WDC WD10EZEX-08WN4A0", 3, 11}}));
  EXPECT_EQ(scan.partitions, (std::vector<RawPartition>{{"C", "0"}, {"D", "1"}}));
  ASSERT_EQ(scan.volumes.size(), 2u);
  EXPECT_EQ(scan.volumes[1].letter, "D");
  // 640 days before the test clock's 2024-03-01.
  EXPECT_EQ(scan.gpus, (std::vector<RawGpu>{{"NVIDIA GeForce RTX 3060", "2022-05-31", "NVIDIA"},
                                            {"Microsoft Basic Display Adapter", "", "Microsoft"}}));
  EXPECT_EQ(scan.pagefiles, (std::vector<RawPagefile>{{"C:\\pagefile.sys"}}));
  EXPECT_TRUE(scan.autoPagefile);
  EXPECT_EQ(scan.gpuResets, 200u);
  EXPECT_EQ(scan.wheaErrors, 3u);
  EXPECT_EQ(scan.unexpectedShutdowns, 0u);
  EXPECT_EQ(scan.cpuThrottle, 3u);
  EXPECT_EQ(scan.pcieLinks, (std::vector<RawLink>{{"NVIDIA GeForce RTX 3060", 16, 16},
                                                  {"Microsoft Basic Display Adapter", 0, 0}}));
  EXPECT_TRUE(scan.pagefilesRead);
  EXPECT_TRUE(scan.eventsRead);
}

// A query that fails leaves only its own keys empty, and says so where emptiness would read as
// a fact.
TEST(InventoryScan, FailingQueriesLeaveTheirKeysEmpty) {
  struct Row {
    const char* query;
    std::function<void(const RawScan&)> check;
  };
  // Each row names the one query that fails and checks what that takes away and what it must leave
  // alone. Losing Win32_ComputerSystem also clears pagefilesRead, although the page-file query
  // itself still works: autoPagefile comes from the former, so the page-file picture is incomplete
  // without it. Losing MSFT_Partition leaves disks and volumes in place. Without
  // Get-PnpDeviceProperty the adapter is still listed, but with widths of 0.
  const Row rows[] = {
      {"Win32_PageFileUsage",
       [](const RawScan& s) {
         EXPECT_TRUE(s.pagefiles.empty());
         EXPECT_FALSE(s.pagefilesRead);
         EXPECT_TRUE(s.autoPagefile);
       }},
      {"Win32_ComputerSystem",
       [](const RawScan& s) {
         EXPECT_EQ(s.pcType, 0u);
         EXPECT_EQ(s.model, "");
         EXPECT_FALSE(s.autoPagefile);
         EXPECT_FALSE(s.pagefilesRead);
       }},
      {"Get-WinEvent",
       [](const RawScan& s) {
         // Both counts are unsigned and small, so a sum of 0 means that each of them is 0. Only
         // eventsRead tells this apart from a PC that had no such events.
         EXPECT_EQ(s.gpuResets + s.unexpectedShutdowns, 0u);
         EXPECT_FALSE(s.eventsRead);
         EXPECT_TRUE(s.pagefilesRead);
       }},
      {"MSFT_Partition",
       [](const RawScan& s) {
         EXPECT_TRUE(s.partitions.empty());
         EXPECT_EQ(s.disks.size(), 2u);
         EXPECT_EQ(s.volumes.size(), 2u);
       }},
      {"Get-PnpDeviceProperty", [](const RawScan& s) { EXPECT_EQ(s.pcieLinks, (std::vector<RawLink>{{"NVIDIA GeForce RTX 3060", 0, 0}})); }},
      {"Win32_DeviceGuard",
       [](const RawScan& s) {
         EXPECT_TRUE(s.servicesRunning.empty());
         EXPECT_TRUE(s.availableProps.empty());
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.query);
    json machine = testing::machine_file("default.json");
    // A fresh machine for each row, so that no failure carries over into the next one.
    machine["hardware"]["fails"] = json::array({r.query});
    TestPc pc(machine);
    const RawScan scan = run_pc_scan(*pc);
    r.check(scan);
    EXPECT_EQ(scan.firmware, "UEFI");  // the rest is filled as usual
    EXPECT_EQ(scan.memory.size(), 2u);
  }
}

// A defect in the inventory's sections stops the simulated PC when it opens, naming the key.
TEST(InventoryScan, AMachineFileDefectNamesItsKey) {
  struct Row {
    const char* name;
    std::function<void(json&)> change;
    const char* key;
  };
  // Each change breaks one value of an otherwise valid machine, and `key` is the path the error
  // must name, array indexes included.
  const Row rows[] = {
      {"a disk kind as a word", [](json& m) { m["hardware"]["disks"][0]["media"] = "ssd"; }, "hardware.disks[0].media"},
      {"a volume letter of two", [](json& m) { m["hardware"]["disks"][0]["volumes"][1]["letter"] = "CD"; },
       "hardware.disks[0].volumes[1].letter"},
      {"more free space than size", [](json& m) { m["hardware"]["disks"][1]["volumes"][0]["free"] = "2000 GiB"; },
       "hardware.disks[1].volumes[0].free"},
      {"page files as an object", [](json& m) { m["hardware"]["page_files"] = json::object(); }, "hardware.page_files"},
      {"a driver age below zero", [](json& m) { m["gpus"][0]["driver"]["age_days"] = -3; }, "gpus[0].driver.age_days"},
      {"a link wider than PCIe has", [](json& m) { m["gpus"][0]["pcie"] = {{"width", 64}}; }, "gpus[0].pcie.width"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    json machine = testing::machine_file("default.json");
    r.change(machine);
    try {
      TestPc pc(machine);
      // Reached only if the constructor did not throw. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "the PC opened";
    } catch (const std::runtime_error& e) {
      // Looks for the key anywhere in the message, so the wording around it may change freely.
      EXPECT_NE(std::string(e.what()).find(r.key), std::string::npos) << e.what();
    }
  }
}

// A script the simulated PC does not know ends with an error, so a changed script shows up.
TEST(InventoryScan, TheSimulatedPcKnowsTheScriptByItsQueries) {
  TestPc pc(testing::machine_file("default.json"));
  std::string changed(pc_scan_script_text());
  // 15 is the length of " -MaxEvents 200" with its leading space. If the script no longer holds
  // that text, find gives npos and erase throws, so the test cannot pass on an unchanged script.
  changed.erase(changed.find(" -MaxEvents 200"), 15);
  const auto ran = pc->tools().run(powershell_script_command(pc->env(), changed));
  // A run that ends with a non-zero code is still a completed run: `ran` holds a value and the
  // error shows only in exit_code.
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->exit_code, 1u);
  EXPECT_EQ(read_raw_scan(ran->out), std::nullopt);
}

TEST(InventoryScan, AScriptThatCannotRunOrPrintsNonsenseGivesTheEmptyScan) {
  // Three ways to fail at different steps: the call itself fails, the program prints JSON with a
  // text where slots needs a number, and it ends with code 1 and no output.
  const json answers[] = {
      {{"program", kPowerShell}, {"fail", 2}},
      {{"program", kPowerShell}, {"stdout", "{\"slots\":\"quatro\"}"}},
      {{"program", kPowerShell}, {"stdout", ""}, {"stderr", "Acesso negado."}, {"exit", 1}},
  };
  for (const json& answer : answers) {
    SCOPED_TRACE(answer.dump());
    json machine = testing::machine_file("default.json");
    // Replaces the whole tool list, so the scan gets the canned answer instead of the simulated
    // script run.
    machine["tools"] = json::array({answer});
    TestPc pc(machine);
    EXPECT_EQ(run_pc_scan(*pc), RawScan{});
  }
}

// A PowerShell that never ends is given up after the time-out, and counts as a failed scan.
TEST(InventoryScan, APowerShellThatNeverEndsIsGivenUpAfterTheTimeOut) {
  json machine = testing::machine_file("default.json");
  machine["tools"] = json::array({{{"program", kPowerShell}, {"hang", true}}});
  TestPc pc(machine);
  // Optional, so that a scan that never delivered a result stays distinct from one that returned
  // the empty RawScan.
  std::optional<RawScan> scan;
  // The scan blocks on the test clock, so it needs a thread of its own. The loop below waits until
  // it really sleeps there; advancing the clock earlier could pass before the deadline is set, and
  // the scan would then wait forever.
  std::thread scanning([&] { scan = run_pc_scan(*pc); });
  while (pc.clock().sleepers() == 0) std::this_thread::yield();
  pc.clock().advance(kPcScanTimeout - std::chrono::milliseconds(1));
  // Real time, not test time: it gives the other thread a chance to wake up if the time-out fires
  // too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // An EXPECT, so that a failure still goes on to the join; leaving the test with a joinable
  // thread would end the process.
  EXPECT_EQ(pc.clock().sleepers(), 1);  // still waiting
  pc.clock().advance(std::chrono::milliseconds(1));
  // The join must come before `scan` is read, as the other thread writes it.
  scanning.join();
  EXPECT_EQ(scan, RawScan{});
}

}  // namespace
}  // namespace quorvel
