/*
 * The report is tested in layers. First come the pure rules that derive brand, chipset, processor,
 * BIOS age, memory channel and memory profile from raw values, then read_raw_hw, which turns the
 * script's output into those raw values, and finally scan_hardware on whole simulated PCs. The
 * scan runs a PowerShell script, reads its output, applies the rules and adds the graphics
 * adapters from another source. Later tests break single steps of that path and check that a
 * report still comes back.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "common/base64.hpp"
#include "common/utf.hpp"
#include "hardware/hardware_report.hpp"
#include "lib/system_tool.hpp"
#include "support/test_pc.hpp"

namespace quorvel {

// GoogleTest finds these printers by argument-dependent lookup, so they must stand in the
// namespace of the types they print. Inside the unnamed namespace below they would not be found,
// and failures would lose this readable form.
void PrintTo(const XmpVerdict& v, std::ostream* os) { *os << v.xmp << " / " << v.reason.value_or("(no reason)"); }
void PrintTo(const CpuIdentity& c, std::ostream* os) {
  *os << c.vendor << " gen " << (c.gen ? std::to_string(*c.gen) : "none") << (c.unlocked ? " unlocked" : " locked");
}

namespace {

using nlohmann::json;
using testing::TestPc;

// The expected BIOS ages depend on this instant: moving the test clock changes every non-zero age
// in the BiosAge table.
constexpr std::int64_t kEpochSeconds = testing::kTestEpoch.count();
// RawStick counts capacity in bytes, so a module of 8 GiB is 8 * kGiB = 8589934592.
constexpr std::uint64_t kGiB = 1ull << 30;

// speed is the rated value and configured the running one. Both are plain integers, so swapping
// them compiles and silently turns an "off" case into something else. Type 26 is DDR4 and 34 is
// DDR5.
RawStick stick(std::uint64_t gib, std::int32_t speed, std::int32_t configured, std::string locator, std::int32_t type = 26) {
  return RawStick{gib * kGiB, speed, configured, std::move(locator), type};
}

TEST(HardwareDerivations, BoardBrand) {
  struct Row {
    const char* maker;
    bool laptop;
    const char* brand;
  };
  // The order of the rules shows in the pairs: ASUSTeK is "asus" with or without the laptop flag,
  // while Quanta becomes "oem" through that flag. Makers are matched as part of the text, which is
  // how "ASUSTeK" counts as asus. An empty name or a placeholder on a desktop ends as "outro".
  const Row rows[] = {
      {"ASUSTeK COMPUTER INC.", false, "asus"},
      {"ASUS", false, "asus"},  // the test is on the lower-case form
      {"Micro-Star International Co., Ltd.", false, "msi"},
      {"MSI", false, "msi"},
      {"Gigabyte Technology Co., Ltd.", false, "gigabyte"},
      {"ASRock", false, "asrock"},
      {"ASUSTeK COMPUTER INC.", true, "asus"},  // a brand wins over the laptop rule
      {"Quanta Computer Inc.", true, "oem"},     // any laptop maker
      {"Hewlett-Packard", false, "oem"},
      {"Whpx Systems", false, "oem"},  // hp inside a word
      {"Positivo Tecnologia SA", false, "oem"},
      {"LENOVO", false, "oem"},
      {"To Be Filled By O.E.M.", false, "outro"},
      {"", false, "outro"},
  };
  for (const Row& r : rows) {
    // ASUSTeK appears twice with different flags, so the trace adds the flag to tell the two rows
    // apart.
    SCOPED_TRACE(std::string(r.maker) + (r.laptop ? " (laptop)" : ""));
    EXPECT_EQ(board_brand(r.maker, r.laptop), r.brand);
  }
}

TEST(HardwareDerivations, Chipset) {
  struct Row {
    const char* model;
    std::optional<std::string> chipset;
  };
  // The name is cut into runs of letters and digits, and the first run that begins with an
  // accepted letter and three digits gives the chipset in upper case. "ROG STRIX Z790-E" gives
  // ROG, STRIX and then Z790, which fits. In "POS-PIB75CU" the B sits inside a run, so nothing
  // fits. The X570 literal is split in two because the A of AORUS would otherwise be read as
  // another digit of the hex escape.
  const Row rows[] = {
      {"MAG B550 TOMAHAWK (MS-7C91)", "B550"},
      {"B550M DS3H", "B550"},  // the run's first four characters
      {"ROG STRIX Z790-E GAMING WIFI", "Z790"},
      {"PRO Z790-P B760", "Z790"},  // the first candidate run
      {"b450m pro-vdh max", "B450"},
      {"X570\xC2\xB7" "AORUS", "X570"},  // a non-ASCII character separates
      {"PRIME B55", std::nullopt},  // three characters only
      {"H61M-DS2", std::nullopt},   // a letter in fourth place
      {"FX507ZM", std::nullopt},    // F starts no chipset
      {"POS-PIB75CU", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    EXPECT_EQ(chipset_of(r.model), r.chipset);
  }
}

// The generation comes from the model number: five digits give the first two (14900 gives 14),
// four digits give the first (8700 gives 8), and three digits give none. Core Ultra is the
// exception, where 285K and 155H both give 15. Among the AMD rows only Ryzen models with four
// digits have a generation, yet all of them count as unlocked; for Intel it takes a K after the
// number. A name that is not AMD, even an empty one, is classed as intel.
TEST(HardwareDerivations, ProcessorVendorGenerationAndUnlock) {
  struct Row {
    const char* name;
    CpuIdentity identity;
  };
  const Row rows[] = {
      {"AMD Ryzen 5 5600X 6-Core Processor", {"amd", 5, true}},
      {"AMD Ryzen 7 7800X3D 8-Core Processor          ", {"amd", 7, true}},
      {"AMD Ryzen 7 9800X3D 8-Core Processor", {"amd", 9, true}},
      {"AMD Ryzen AI 9 HX 370 w/ Radeon 890M", {"amd", std::nullopt, true}},  // a three-digit model
      {"AMD FX(tm)-8350 Eight-Core Processor", {"amd", std::nullopt, true}},
      {"Intel(R) Core(TM) i9-14900KF", {"intel", 14, true}},
      {"Intel(R) Core(TM) i7-12700K", {"intel", 12, true}},
      {"12th Gen Intel(R) Core(TM) i7-12700H", {"intel", 12, false}},
      {"Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz", {"intel", 8, true}},
      {"Intel(R) Core(TM) i5-3470 CPU @ 3.20GHz", {"intel", 3, false}},
      {"Intel(R) Core(TM) Ultra 9 285K", {"intel", 15, true}},
      {"Intel(R) Core(TM) Ultra 7 155H", {"intel", 15, false}},
      {"Intel(R) Core(TM) i3-100 Mobile", {"intel", std::nullopt, false}},
      {"Intel(R) Pentium(R) Gold G6400 CPU @ 4.00GHz", {"intel", std::nullopt, false}},
      {"Qualcomm Snapdragon X Elite", {"intel", std::nullopt, false}},
      {"", {"intel", std::nullopt, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(cpu_identity(r.name), r.identity);
  }
}

TEST(HardwareDerivations, BiosAge) {
  struct Row {
    const char* date;
    std::optional<float> age;
  };
  // The day is ignored and the month counts from its start. August 2022 is 2022 + 7/12 =
  // 2022.58333, and the test clock stands at about 2024.16427, which leaves 1.58094. March 2024
  // starts at 2024.16667, slightly ahead of the clock, so the difference is negative and is held
  // at 0. Text that is not in year-month-day form gives no age, which is different from an age of
  // 0.
  const Row rows[] = {
      {"2022-08-15", 1.5809377f}, {"2019-11-19", 4.3309379f}, {"2024-02-29", 0.08093771f},
      {"2024-03-15", 0.0f},  // this very month: its start is still ahead of the clock's year fraction
      {"2030-01-01", 0.0f},  // in the future
      {"", std::nullopt},    {"20220815", std::nullopt}, {"2022-xx-15", std::nullopt}, {"Aug-2022", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.date);
    const auto age = bios_age_years(r.date, kEpochSeconds);
    // This has to stop the row when only one side has a value, because the comparison below
    // dereferences both.
    ASSERT_EQ(age.has_value(), r.age.has_value());
    if (age) {
      EXPECT_FLOAT_EQ(*age, *r.age);
    }
  }
}

TEST(HardwareDerivations, MemoryChannels) {
  struct Row {
    const char* name;
    std::vector<RawStick> memory;
    const char* channel;
  };
  // Count and size decide first: none is unknown, one is single, and unequal sizes or three
  // modules are mixed. Only for two equal modules does the locator matter, through the letter
  // after the word "channel" once separators are skipped. "channel_ a" and "CHANNEL-A" both give
  // A, so they share a channel and the result is single. When either letter is missing, the pair
  // is taken as dual.
  const Row rows[] = {
      {"no modules", {}, "unknown"},
      {"one module", {stick(8, 3200, 2133, "DIMM 1")}, "single"},
      {"sizes differ", {stick(8, 3200, 3200, "ChannelA-DIMM0"), stick(16, 3200, 3200, "ChannelB-DIMM0")}, "mixed"},
      {"three equal modules", {stick(8, 3200, 3200, "A1"), stick(8, 3200, 3200, "A2"), stick(8, 3200, 3200, "B1")}, "mixed"},
      {"channels A and B", {stick(8, 3200, 3200, "Controller0-ChannelA-DIMM0"), stick(8, 3200, 3200, "Controller1-ChannelB-DIMM0")},
       "dual"},
      {"both in channel A", {stick(8, 3200, 3200, "ChannelA-DIMM0"), stick(8, 3200, 3200, "ChannelA-DIMM1")}, "single"},
      {"separators skipped, any case", {stick(8, 3200, 3200, "channel_ a"), stick(8, 3200, 3200, "CHANNEL-A")}, "single"},
      {"no word channel", {stick(8, 3200, 3200, "DIMM 0"), stick(8, 3200, 3200, "DIMM 1")}, "dual"},
      {"one without a mark", {stick(8, 3200, 3200, "ChannelA-DIMM0"), stick(8, 3200, 3200, "Channel- ")}, "dual"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ram_channel(r.memory), r.channel);
  }
}

TEST(HardwareDerivations, MemoryProfile) {
  struct Row {
    const char* name;
    const char* cpu;
    const char* board;
    std::int32_t pc_type;
    std::vector<RawStick> memory;
    XmpVerdict verdict;
  };
  // The helpers take the rated speed first and the running speed second, the same order as stick.
  const auto ddr4 = [](std::int32_t rated, std::int32_t running) { return std::vector{stick(8, rated, running, "A", 26)}; };
  const auto ddr5 = [](std::int32_t rated, std::int32_t running) { return std::vector{stick(16, rated, running, "A", 34)}; };
  // A laptop is settled first as "na". Next comes the platform limit: an i5-10400F on B460 stops
  // at 2666, so modules rated 3200 are "locked" where a Ryzen with the same gap would be "off".
  // The limit is 2933 for the i7-10700 and 3200 on H610, while B660 and Z boards have none here.
  // After that, running below the rating is "off". At or above it the speed decides: DDR4 at 3200
  // or DDR5 at 5600 is "on", but 2666 or 4800 is "check".
  const Row rows[] = {
      {"10th-gen i5 on B460", "Intel(R) Core(TM) i5-10400F CPU @ 2.90GHz", "B460M DS3H", 1, ddr4(3200, 2666),
       {"locked",
        "A placa B460 não libera a memória acima de 2666 MHz com este processador (só as placas Z liberam). O XMP não vai "
        "aparecer ou não vai fazer efeito."}},
      {"10th-gen i7 on B460", "Intel(R) Core(TM) i7-10700 CPU @ 2.90GHz", "B460M DS3H", 1, ddr4(3200, 2933),
       {"locked",
        "A placa B460 não libera a memória acima de 2933 MHz com este processador (só as placas Z liberam). O XMP não vai "
        "aparecer ou não vai fazer efeito."}},
      {"8th-gen i7, board unknown", "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "", 1, ddr4(3200, 2666),
       {"locked", "Com este processador, só placas-mãe Z liberam a memória acima de 2666 MHz."}},
      {"12th-gen on H610", "12th Gen Intel(R) Core(TM) i5-12400F", "PRO H610M-E DDR4", 1, ddr4(3200, 3200),
       {"locked",
        "A placa H610 não libera a memória acima de 3200 MHz com este processador (só as placas Z liberam). O XMP não vai "
        "aparecer ou não vai fazer efeito."}},
      {"12th-gen on B660", "12th Gen Intel(R) Core(TM) i5-12400F", "PRO B660M-A", 1, ddr4(3200, 3200), {"on", std::nullopt}},
      {"10th-gen on Z490", "Intel(R) Core(TM) i5-10600K CPU @ 4.10GHz", "Z490 AORUS ELITE", 1, ddr4(2666, 2666),
       {"check", std::nullopt}},
      {"a laptop, whatever else", "Intel(R) Core(TM) i5-10300H", "", 2, ddr4(3200, 2133), {"na", std::nullopt}},
      {"rated 3200, running 2133", "AMD Ryzen 5 3600", "B450M", 1, ddr4(3200, 2133), {"off", std::nullopt}},
      {"rated 3200, running 3200", "AMD Ryzen 5 3600", "B450M", 1, ddr4(3200, 3200), {"on", std::nullopt}},
      {"DDR4 at 2666", "AMD Ryzen 5 3600", "B450M", 1, ddr4(2666, 2666), {"check", std::nullopt}},
      {"DDR5 at 4800", "AMD Ryzen 5 7600", "B650M", 1, ddr5(4800, 4800), {"check", std::nullopt}},
      {"DDR5 at 5600", "AMD Ryzen 5 7600", "B650M", 1, ddr5(5600, 5600), {"on", std::nullopt}},
      {"DDR5 rated below its running speed", "AMD Ryzen 7 7800X3D", "B650E-F", 1, ddr5(4800, 6000), {"on", std::nullopt}},
      {"no modules", "AMD Ryzen 5 3600", "B450M", 1, {}, {"check", std::nullopt}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RawHw hw;
    hw.cpu = r.cpu;
    hw.boardModel = r.board;
    hw.pcType = r.pc_type;
    hw.memory = r.memory;
    // Identity and chipset come from the real functions, not from the table, so a change in
    // cpu_identity or chipset_of can fail rows here too.
    EXPECT_EQ(xmp_verdict(hw, hw.cpu, cpu_identity(hw.cpu), chipset_of(hw.boardModel)), r.verdict);
  }
}

TEST(HardwareScriptOutput, Reading) {
  // The fields not set here keep their defaults, which is what a partial output must produce.
  // Three rows spell this same value in different forms.
  RawHw full;
  full.boardMaker = "ASUSTeK COMPUTER INC.";
  full.cores = 6;
  full.memory = {RawStick{8 * kGiB, 3200, 2133, "DIMM 1", 26}};
  full.secureBoot = -1;
  struct Row {
    const char* name;
    std::string output;
    // No value means the output was rejected. That is not the same as RawHw{}, which "{}" gives: a
    // valid output in which every field keeps its default.
    std::optional<RawHw> read;
  };
  // Reading is strict about values and lenient about unknown keys. A repeated known key rejects
  // the whole output, while a repeated unknown one is skipped. The array form goes by position and
  // may stop early: eleven fields are accepted with the rest at their defaults, but fifteen are
  // too many. Modules may be written as arrays even inside an object. One bad value, such as 6.0
  // for a count or null for a text, discards everything and not just its own field.
  const Row rows[] = {
      {"an empty object", "{}", RawHw{}},
      {"the script's keys, the ignored ones included",
       R"({"boardMaker":"ASUSTeK COMPUTER INC.","biosVendor":"AMI","cores":6,"memory":[{"capacity":8589934592,"speed":3200,)"
       R"("configured":2133,"locator":"DIMM 1","bank":"P0 CHANNEL A","maker":"Kingston","part":"KF432C16BB/8","type":26}],)"
       R"("secureBoot":-1})",
       full},
      {"white space around it", " \r\n\t{\"cores\":6,\"boardMaker\":\"ASUSTeK COMPUTER INC.\",\"secureBoot\":-1,"
                                "\"memory\":[[8589934592,3200,2133,\"DIMM 1\",26]]}\r\n",
       full},
      {"the array form", R"(["ASUSTeK COMPUTER INC.","","","","",6,0,false,[[8589934592,3200,2133,"DIMM 1",26]],"",-1])", full},
      {"a known key twice", R"({"cores":6,"cores":8})", std::nullopt},
      {"an unknown key twice", R"({"biosVendor":"a","biosVendor":"b"})", RawHw{}},
      {"memory as one object", R"({"memory":{"capacity":8589934592}})", std::nullopt},
      {"text after the value", R"({} {})", std::nullopt},
      {"a byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"a fraction where a count goes", R"({"cores":6.0})", std::nullopt},
      {"null for a text", R"({"cpu":null})", std::nullopt},
      {"a capacity below zero", R"({"memory":[{"capacity":-1}]})", std::nullopt},
      {"invalid UTF-8 in a text", "{\"cpu\":\"\xC3\"}", std::nullopt},
      {"too many fields in the array form", R"(["","","","","",0,0,false,[],"",0,0,"",0,1])", std::nullopt},
      {"nothing at all", "", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(read_raw_hw(r.output), r.read);
  }
}

TEST(HardwareReport, JsonKeysInOrder) {
  TestPc pc(testing::machine_file("desktop-problems.json"));
  // Json is a different type from the json alias used for the machines: nlohmann's default json
  // sorts keys by name, and the order expected below is not alphabetical.
  const Json report = to_json(scan_hardware(*pc));
  std::vector<std::string> keys;
  for (const auto& member : report.items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"boardMaker", "boardModel", "boardBrand", "chipset", "biosVersion", "biosDate",
                                            "biosAgeYears", "cpu", "cpuVendor", "cpuGen", "cpuUnlocked", "cores", "threads",
                                            "isLaptop", "model", "sticks", "ramTotalGb", "ramKind", "ramChannel", "xmp",
                                            "xmpLockedReason", "rebar", "firmware", "secureBoot", "virtualization", "gpus",
                                            "gpuResets7d"}));
  // Sizes are in whole gigabytes here, unlike the byte counts of RawStick and GpuInfo.
  EXPECT_EQ(dump_compact(report["sticks"]), R"([{"sizeGb":8,"ratedMhz":3200,"runningMhz":2133,"slot":"DIMM 1"}])");
  EXPECT_EQ(dump_compact(report["gpus"]), R"([{"name":"NVIDIA GeForce RTX 3050","vendor":"NVIDIA","vramGb":8}])");
  // This is the age that BiosAge expects for 2019-11-19, 4.3309379, written in its short form.
  EXPECT_EQ(dump_compact(report["biosAgeYears"]), "4.330938");
}

// Each test machine tells its own, believable story.
TEST(HardwareReport, TheTestMachines) {
  struct Row {
    const char* machine;
    const char* brand;
    std::optional<std::string> chipset;
    std::optional<std::uint32_t> gen;
    const char* channel;
    std::uint32_t ram_gb;
    const char* xmp;
    const char* rebar;
    const char* secure_boot;
    const char* firmware;
    bool laptop;
    std::uint32_t resets;
  };
  // The machines are chosen to reach different ends of the rules: the laptop has a profile of
  // "na", the problem desktop runs one module below its rating, and the legacy one reports no
  // modules, so its channel is unknown and its total 0 while the profile is still locked by the
  // platform.
  const Row rows[] = {
      {"default.json", "msi", "B550", 5, "dual", 16, "on", "off", "on", "UEFI", false, 1},
      {"desktop-healthy.json", "asus", "B650", 7, "dual", 32, "on", "on", "on", "UEFI", false, 0},
      {"laptop-hybrid.json", "asus", std::nullopt, 12, "dual", 16, "na", "on", "on", "UEFI", true, 0},
      {"desktop-problems.json", "msi", "B450", 3, "single", 8, "off", "off", "off", "UEFI", false, 6},
      {"desktop-legacy.json", "oem", std::nullopt, 3, "unknown", 0, "locked", "unsupported", "unknown", "Legacy", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.machine);
    TestPc pc(testing::machine_file(r.machine));
    const HardwareReport report = scan_hardware(*pc);
    EXPECT_EQ(report.boardBrand, r.brand);
    EXPECT_EQ(report.chipset, r.chipset);
    EXPECT_EQ(report.cpuGen, r.gen);
    EXPECT_EQ(report.ramChannel, r.channel);
    EXPECT_EQ(report.ramTotalGb, r.ram_gb);
    EXPECT_EQ(report.xmp, r.xmp);
    EXPECT_EQ(report.rebar, r.rebar);
    EXPECT_EQ(report.secureBoot, r.secure_boot);
    EXPECT_EQ(report.firmware, r.firmware);
    EXPECT_EQ(report.isLaptop, r.laptop);
    EXPECT_EQ(report.gpuResets7d, r.resets);
    // The exact texts differ per machine, so only their presence is checked. Together these three
    // lines show that the script's output was read, since the defaults would leave them empty.
    EXPECT_FALSE(report.cpu.empty());
    EXPECT_FALSE(report.boardMaker.empty());
    EXPECT_TRUE(report.biosAgeYears.has_value());
  }
}

TEST(HardwareReport, RunsTheScriptThroughTheSystemsPowerShell) {
  TestPc pc(testing::machine_file("default.json"));
  (void)scan_hardware(*pc);
  const auto calls = pc->sim_tools().calls();
  // front() on an empty list is undefined, so the test has to stop here if no tool ran.
  ASSERT_FALSE(calls.empty());
  const platform::Command& script = calls.front();
  // The full path is required, so the program found does not depend on the search path.
  EXPECT_EQ(script.program, "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  // Without this flag a console window could flash up while the script runs.
  EXPECT_EQ(script.creation_flags, platform::CREATE_NO_WINDOW);
  // Guards the fixed indexes below: five switches and then the script itself.
  ASSERT_EQ(script.args.size(), 6u);
  EXPECT_EQ(std::vector(script.args.begin(), script.args.begin() + 5),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand"}));
  // PowerShell expects -EncodedCommand as base64 over UTF-16LE bytes. Encoding the UTF-8 text
  // directly would hand it a garbled script.
  EXPECT_EQ(script.args[5], base64_encode(utf8_to_utf16le_bytes(hardware_script_text())));
}

// The simulated PC answers the program's script by the queries it makes: a script that lost one
// is not answered, so a change to the script shows up at once.
TEST(HardwareReport, TheSimulatedPcKnowsTheScriptByItsQueries) {
  TestPc pc(testing::machine_file("default.json"));
  std::string changed(hardware_script_text());
  // The erased text is 15 characters long, leading space included. If the script no longer holds
  // it, find returns npos and erase throws, so the test fails instead of running an unchanged
  // script.
  changed.erase(changed.find(" -MaxEvents 100"), 15);
  const auto ran = pc->tools().run(powershell_script_command(pc->env(), changed));
  // The process itself starts and ends normally. The mismatch shows only in the exit code and the
  // empty output.
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->exit_code, 1u);
  EXPECT_EQ(ran->out, "");
}

// A script that cannot run, or whose output cannot be read, still gives a report: the defaults
// through the same rules, with the adapters that do not come from the script.
TEST(HardwareReport, ScriptThatFailsGivesTheDefaults) {
  const std::string powershell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  // Two ways to fail: the first answer keeps PowerShell from starting, the second lets it run but
  // gives an error text that is not JSON and exit code 1.
  const json answers[] = {
      json{{"program", powershell}, {"fail", 2}},
      json{{"program", powershell}, {"stdout", "Get-CimInstance : Acesso negado.\r\n"}, {"exit", 1}},
  };
  for (const json& answer : answers) {
    SCOPED_TRACE(answer.dump());
    json machine = testing::machine_file("default.json");
    machine["tools"] = json::array({answer});
    TestPc pc(machine);
    const HardwareReport report = scan_hardware(*pc);
    // These are the results the derivation tables give for empty input: no maker is "outro", no
    // processor name is "intel", and no modules give "unknown" and "check".
    EXPECT_EQ(report.boardBrand, "outro");
    EXPECT_EQ(report.chipset, std::nullopt);
    EXPECT_EQ(report.biosAgeYears, std::nullopt);
    EXPECT_EQ(report.cpuVendor, "intel");
    EXPECT_EQ(report.ramChannel, "unknown");
    EXPECT_EQ(report.ramTotalGb, 0u);
    EXPECT_EQ(report.xmp, "check");
    // With no output to read, the raw default leads to "off". "unknown" needs the script to run
    // and find no state, as the last test shows.
    EXPECT_EQ(report.secureBoot, "off");
    EXPECT_EQ(report.rebar, "off");  // from nvidia-smi, not the script
    ASSERT_EQ(report.gpus.size(), 1u);
  }
}

// A PowerShell that never ends is given up after the time-out: the report still comes, with the
// defaults of a script that could not be read.
TEST(HardwareReport, APowerShellThatNeverEndsIsGivenUpAfterTheTimeOut) {
  json machine = testing::machine_file("default.json");
  machine["tools"] = json::array({{{"program", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"}, {"hang", true}}});
  // Shared with the scanning thread, which a wait without bound would leave asleep for ever.
  const auto pc = std::make_shared<TestPc>(machine);
  auto scanned = std::make_shared<std::promise<HardwareReport>>();
  // The future is taken before the thread starts, and the test keeps it for the single get at the
  // end.
  auto answer = scanned->get_future();
  // Detached on purpose: joining a scan that never returns would hang the test program. The lambda
  // holds its own copies of both shared pointers, so PC and promise outlive the test body if an
  // assertion ends it early.
  std::thread([pc, scanned] { scanned->set_value(scan_hardware(**pc)); }).detach();
  while (pc->clock().sleepers() == 0) std::this_thread::yield();
  // The loop above waits until the scan sleeps on the simulated clock. Advancing sooner could move
  // the time before the wait had begun, and the limit would then lie later than this test assumes.
  pc->clock().advance(kHardwareScriptTimeout - std::chrono::milliseconds(1));
  // Real time, not simulated: it gives the other thread a chance to finish too early, which the
  // next line would catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still waiting
  // This millisecond brings the simulated time exactly to the limit, so the wait has to end at the
  // limit and not after it.
  pc->clock().advance(std::chrono::milliseconds(1));
  // The 60 seconds are real time and only bound a failing run; a passing one goes on as soon as
  // the report is ready.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "still waiting after the time-out";
  const HardwareReport report = answer.get();
  EXPECT_EQ(report.boardMaker, "");
  EXPECT_EQ(report.cpu, "");
  EXPECT_EQ(report.biosAgeYears, std::nullopt);
  EXPECT_EQ(report.ramChannel, "unknown");
  EXPECT_EQ(report.ramTotalGb, 0u);
  EXPECT_EQ(report.secureBoot, "off");
  EXPECT_EQ(report.gpus.size(), 1u);  // the adapters do not come from the script
}

// Queries that fail on the PC only empty their own values.
TEST(HardwareReport, FailingQueriesEmptyOnlyTheirValues) {
  json machine = testing::machine_file("default.json");
  // One query feeds the board fields and the other the count of graphics resets. default.json
  // normally gives "msi" and 1, so the "outro" and 0 below come from these failures.
  machine["hardware"]["fails"] = json::array({"Win32_BaseBoard", "Get-WinEvent"});
  // Without this key the state cannot be told, and the report has to say "unknown" instead of
  // "off".
  machine["registry"].erase("HKLM\\SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State");
  TestPc pc(machine);
  const HardwareReport report = scan_hardware(*pc);
  EXPECT_EQ(report.boardMaker, "");
  EXPECT_EQ(report.boardBrand, "outro");
  EXPECT_EQ(report.gpuResets7d, 0u);
  EXPECT_EQ(report.secureBoot, "unknown");
  // The BIOS version and both modules come from queries that still work, which shows that one
  // failure does not discard the whole output.
  EXPECT_EQ(report.biosVersion, "A.D0");
  EXPECT_EQ(report.sticks.size(), 2u);
}

}  // namespace
}  // namespace quorvel
