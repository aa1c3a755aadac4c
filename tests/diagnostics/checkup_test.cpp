/*
 * Runs the PC checkup on simulated machines described in JSON and compares its findings, their
 * order and its score. A test loads a machine file, may edit the JSON, and hands it to checkup,
 * which builds a TestPc, gathers tweak statuses and games and calls build_diagnostics. The
 * CheckupChecks tests are tables of small edits to one healthy desktop, and check_changes compares
 * each edited report with that of the untouched machine. The edits must be complete before checkup
 * is called, because the simulated PC is built from the JSON at that point.
 */
#include "diagnostics/checkup.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gameopt/game_index.hpp"
#include "lib/state_store.hpp"
#include "support/test_pc.hpp"
#include "tweaks/tweak_probe.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

// The failed-inventory rows use this path to script what the program prints or that it cannot
// start. It has to be the path the checkup launches, or those rows would describe a program nobody
// runs.
constexpr const char* kPowerShell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

// The report as the program builds it on this PC: the tweak statuses of a new Store and the
// games the index finds there, unless a test hands its own.
ScanReport checkup(const json& machine, std::optional<std::vector<gameopt::GameInfo>> games = std::nullopt) {
  // The simulated PC lives for this call alone, so the returned report must own everything it
  // holds.
  TestPc pc(machine);
  // Leaving the games out and passing an empty list are different: the first asks the index, the
  // second would state that the PC has no games.
  if (!games) games = gameopt::build_game_index(*pc, "").games;
  return build_diagnostics(*pc, tweak_statuses(*pc, Store{}), *games);
}

// Gives the form that the tables below spell out, for example "warning ram_size | Pouca memória
// RAM (7 GB)". The title is part of it, so a changed wording or number fails a row.
std::string line(const Finding& f) {
  return std::string(severity_name(f.severity)) + " " + f.id + " | " + f.title;
}

// Returns the first match. Ids can repeat, as with two cards at reduced width, and then a later
// finding with the same id is out of its reach. The pointer goes into the report and is valid no
// longer than the report is.
const Finding* find(const ScanReport& report, std::string_view id) {
  for (const Finding& f : report.findings) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

// ---- the five machines -------------------------------------------------------------------

TEST(Checkup, TheTestMachinesReports) {
  struct Row {
    const char* machine;
    int score;
    std::vector<std::string> findings;  // severity and id, in report order
  };
  // Findings come in the order critical, warning, info, good. An id names the check and not its
  // outcome, so system_hdd can be good on one machine and a warning on another; a part after the
  // colon tells which display, card, fix or tweak is meant. The scores fit a cost of 18 for a
  // critical finding, 7 for a warning and 2 for an info: the last machine has six warnings and two
  // infos, 100 - 42 - 4 = 54. The fourth would fall far below zero on that count, yet 5 is
  // expected.
  const Row rows[] = {
      {"default.json",
       7,
       {"critical refresh:\\\\.\\DISPLAY1", "warning games_hdd", "warning health_gpu_resets", "warning health_shutdowns",
        "warning tweak:power_plan", "warning tweak:game_mode", "warning tweak:game_dvr_off",
        "warning tweak:windowed_optimizations", "warning tweak:mouse_accel_off",
        "warning tweak:accessibility_hotkeys_off", "info hvci", "info gpu_driver:NVIDIA GeForce RTX 3060", "info uptime",
        "info startup", "info rebar_off", "info windows_version", "good refresh:\\\\.\\DISPLAY2", "good ram_channel",
        "good system_hdd"}},
      {"desktop-healthy.json",
       100,
       {"good refresh:\\\\.\\DISPLAY1", "good ram_channel", "good system_hdd", "good health_stable", "good rebar_off"}},
      {"laptop-hybrid.json",
       11,
       {"critical refresh:\\\\.\\DISPLAY1", "warning disk_space", "warning battery", "warning laptop_mux",
        "warning health_cpu_throttle", "warning tweak:power_plan", "warning tweak:game_dvr_off",
        "warning tweak:windowed_optimizations", "warning tweak:mouse_accel_off",
        "warning tweak:accessibility_hotkeys_off", "info hvci", "info gpu_driver:Intel(R) Iris(R) Xe Graphics",
        "info hybrid_gpu", "info windows_version", "good ram_channel", "good system_hdd", "good health_stable",
        "good rebar_off"}},
      {"desktop-problems.json",
       5,
       {"critical refresh:\\\\.\\DISPLAY1", "critical fix:cpu_max_state", "critical health_gpu_resets",
        "critical health_whea", "warning ram_channel", "warning ram_speed", "warning fix:cpu_idle", "warning fix:wu",
        "warning disk_space", "warning system_hdd", "warning pagefile", "warning ram_usage", "warning health_shutdowns",
        "warning pcie_width", "warning windows_version", "warning fix:cpu_mitigations", "warning tweak:power_plan",
        "warning tweak:game_dvr_off", "warning tweak:mouse_accel_off", "warning tweak:accessibility_hotkeys_off",
        "info ram_size", "info fix:timer", "info gpu_driver:NVIDIA GeForce RTX 3050", "info uptime",
        "info rebar_off"}},
      // The memory modules and the event log cannot be read there: no memory-module finding and
      // no clean record, rather than claims about what was never read.
      {"desktop-legacy.json",
       54,
       {"warning system_hdd", "warning windows_version", "warning tweak:power_plan", "warning tweak:game_dvr_off",
        "warning tweak:mouse_accel_off", "warning tweak:accessibility_hotkeys_off", "info ram_size",
        "info gpu_driver:NVIDIA GeForce GTX 750 Ti", "good refresh:\\\\.\\DISPLAY1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.machine);
    const ScanReport report = checkup(testing::machine_file(r.machine));
    // Titles are left out here to keep the long lists readable; the single-change tests below
    // compare them.
    std::vector<std::string> got;
    for (const Finding& f : report.findings) got.push_back(std::string(severity_name(f.severity)) + " " + f.id);
    EXPECT_EQ(got, r.findings);
    EXPECT_EQ(int{report.score}, r.score);
    // Working the score out again from the findings shows that nothing else enters into it.
    EXPECT_EQ(report.score, scan_score(report.findings));
    EXPECT_FALSE(report.model.empty());
    // The time comes from the simulated clock, not from the PC that runs the tests, which keeps
    // ages and dates in the findings stable from run to run.
    EXPECT_EQ(report.scannedAt, static_cast<std::uint64_t>(testing::kTestEpoch.count()));
  }
}

// ---- single changes to the healthy desktop -----------------------------------------------

json healthy() { return testing::machine_file("desktop-healthy.json"); }

// Sets the two fields that the storage rows need and leaves the others at their defaults.
gameopt::GameInfo game(const char* name, const char* dir) {
  gameopt::GameInfo g;
  g.name = name;
  g.installDir = dir;
  return g;
}

// Missing keys are created on the way. The form of value carries the registry type: {"dword", 4}
// is a number and a plain string is text, a difference that some rows depend on.
void set_hklm(json& m, const std::string& key, const std::string& name, const json& value) {
  m["registry"]["HKLM\\" + key][name] = value;
}

// Like the two helpers after it, returns a reference into the machine, so assigning to the result
// edits the JSON in place.
json& hardware(json& m) { return m["hardware"]; }
// The reference points at an array element and does not survive adding another card, so the rows
// call this anew for each statement instead of keeping the result.
json& first_gpu(json& m) { return m["gpus"][0]; }
// Relies on the layout of the healthy machine, where the second volume of the first disk is C:.
// Should the file lose that volume, operator[] would add an empty entry rather than fail.
json& system_volume(json& m) { return hardware(m)["disks"][0]["volumes"][1]; }
// A list even of one event: a braced single json would be copied as that object by some compilers.
void events(json& m, const std::vector<json>& list) { hardware(m)["events"] = json(list); }
// One entry stands for count occurrences. The default age of two days lies well inside the 30 days
// that the health checks look back.
json event(const char* provider, int id, int count, double age_days = 2) {
  return {{"provider", provider}, {"id", id}, {"count", count}, {"age_days", age_days}};
}
void processor(json& m, const std::string& name) {
  m["registry"]["HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"]["ProcessorNameString"] = name;
}
// Replaces the whole list of modules but not the number of slots, which a row has to set on its
// own if it matters.
void memory_modules(json& m, json modules) { hardware(m)["memory"] = std::move(modules); }
// The defaults describe a module configured above its listed speed, 6000 against 4800, which
// brings no speed finding. The DDR4 rows pass type 26 and the DDR5 rows keep 34.
json module(const char* locator, int speed = 4800, int configured = 6000, int type = 34) {
  return {{"capacity", "16 GiB"}, {"speed", speed}, {"configured", configured}, {"locator", locator}, {"type", type}};
}
// The keys in more are merged last, so they can add facts such as rebar or pcie and can also
// override the ones set here.
json gpu(const char* name, const char* vendor, const char* dedicated, json outputs, json more = json::object()) {
  json g = {{"name", name}, {"vendor_id", vendor}, {"dedicated", dedicated}, {"outputs", std::move(outputs)}};
  g.update(more);
  return g;
}
// Type 2 is what the checks take for a laptop. It silences some findings and changes the advice in
// others, so rows that use it often restrict what they compare.
void laptop(json& m) { hardware(m)["pc_type"] = 2; }
// Writes into the plan at index 1, so the healthy machine must keep its active plan there for the
// rows to have an effect. ac is the value when plugged in and dc the one on battery.
void processor_setting(json& m, const char* setting, int ac, int dc) {
  m["power"]["plans"][1]["values"][setting] = {{"ac", ac}, {"dc", dc}};
}

// One row of a change table: an edit and the exact difference it makes. The trailing members have
// defaults, so a short row stops after removed.
struct Change {
  const char* name;
  // Receives a fresh copy of the healthy machine, so it may edit freely without affecting the
  // other rows.
  std::function<void(json&)> change;
  std::vector<std::string> added;    // "severity id | title", in report order
  // A finding that changes its title or severity belongs in both lists, the new form in added and
  // the old one here.
  std::vector<std::string> removed;  // of the healthy report's findings
  // Only findings whose id starts with one of these are compared (all when empty).
  std::vector<std::string> only = {};
  // A text that some added finding's detail or impact must hold, by id.
  std::vector<std::pair<std::string, std::string>> texts = {};
  // When empty, the games come from the index as usual, so a row cannot use this to describe a PC
  // without games.
  std::vector<gameopt::GameInfo> games = {};
};

// Matches by prefix so that one entry can cover a family: "ram_" takes in ram_channel, ram_speed
// and ram_size. Rows need this when their edit, such as replacing the graphics cards, also
// disturbs checks they are not about.
bool selected(const Change& c, const std::string& id) {
  if (c.only.empty()) return true;
  for (const std::string& prefix : c.only) {
    if (id.starts_with(prefix)) return true;
  }
  return false;
}

// Runs each row against one shared baseline and works out the difference in both directions: what
// the edited report has and the baseline lacks is added, the reverse is removed. Both lists must
// match exactly, so an unexpected side effect fails the row just as a missing finding does.
void check_changes(const std::vector<Change>& rows) {
  const ScanReport baseline = checkup(healthy());
  for (const Change& c : rows) {
    SCOPED_TRACE(c.name);
    json machine = healthy();
    c.change(machine);
    const ScanReport report = c.games.empty() ? checkup(machine) : checkup(machine, c.games);
    std::vector<std::string> added;
    std::vector<std::string> removed;
    // Compares whole findings and not ids. When the top refresh rate drops from 144 to 143 Hz, the
    // check stays good under the same id, yet the old finding counts as removed and the new one as
    // added. Membership is tested, not number, so a second copy of a baseline finding would go
    // unnoticed.
    const auto contains = [](const ScanReport& r, const Finding& f) {
      return std::find(r.findings.begin(), r.findings.end(), f) != r.findings.end();
    };
    for (const Finding& f : report.findings) {
      if (selected(c, f.id) && !contains(baseline, f)) added.push_back(line(f));
    }
    for (const Finding& f : baseline.findings) {
      if (selected(c, f.id) && !contains(report, f)) removed.push_back(line(f));
    }
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(removed, c.removed);
    // The texts are looked up in the full report, whatever the row's filter says.
    for (const auto& [id, text] : c.texts) {
      const Finding* f = find(report, id);
      // The pointer is used right below, so this has to stop. It leaves check_changes altogether,
      // which means that the rows after a missing finding are not run.
      ASSERT_NE(f, nullptr) << id;
      // Joins detail, impact and fix into one string, so a row can check any of them with a plain
      // search. A fix appears as kind, target and label, for example "page cleanup Liberar
      // espaço"; a missing impact or fix leaves its place empty.
      const std::string all = f->detail + " | " + f->impact.value_or("") + " | " +
                              (f->fix ? std::string(fix_kind_name(f->fix->kind)) + " " + f->fix->target + " " + f->fix->label : "");
      EXPECT_NE(all.find(text), std::string::npos) << id << ": " << all;
    }
  }
}

TEST(CheckupChecks, DisplaysAndMemory) {
  // This finding and the next are part of the healthy report, so a row that worsens the display or
  // the memory has to list them as removed.
  const std::string good_refresh = "good refresh:\\\\.\\DISPLAY1 | Monitor na taxa máxima (144 Hz)";
  const std::string dual = "good ram_channel | Memória em dual channel";
  // The gain in smoothness is the ratio of the two rates: 144 / 60 gives 2.4x, and 75 / 60 = 1.25
  // is printed as 1.2x. Memory sizes are rounded for the title, so 7.4 GiB reads as 7 GB and 7.9
  // GiB as 8 GB, but the limits apply to the exact size. 15.9 GiB brings no finding.
  check_changes({
      {"a 144 Hz monitor at 60 Hz",
       [](json& m) { m["displays"][0]["mode"]["hz"] = 60; },
       {"critical refresh:\\\\.\\DISPLAY1 | Monitor em 60 Hz, mas ele suporta 144 Hz"},
       {good_refresh},
       {},
       {{"refresh:\\\\.\\DISPLAY1", "Imagem 2.4x mais fluida"},
        {"refresh:\\\\.\\DISPLAY1", "refresh \\\\.\\DISPLAY1 Ativar 144 Hz"},
        {"refresh:\\\\.\\DISPLAY1", "AOC Q27G2G4 está mostrando menos quadros"}}},
      {"one hertz below the top counts as the top",
       [](json& m) {
         // The monitor offers 144 Hz but runs at 143. A gap of one hertz is no reason to warn, and
         // the title states the rate in use, not the highest one.
         m["displays"][0]["modes"][0]["hz"] = json::array({60, 143, 144});
         m["displays"][0]["mode"]["hz"] = 143;
       },
       {"good refresh:\\\\.\\DISPLAY1 | Monitor na taxa máxima (143 Hz)"},
       {good_refresh}},
      {"a second display, each with its own device",
       [](json& m) {
         // The first display keeps its good finding, which is why this row removes nothing: every
         // display is judged by itself and its device name ends the id.
         m["displays"].push_back({{"device", "\\\\.\\DISPLAY2"}, {"monitor", "Dell P2419H"},
                                  {"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}},
                                  {"modes", json::array({{{"width", 1920}, {"height", 1080}, {"hz", {60, 75}}}})}});
       },
       {"critical refresh:\\\\.\\DISPLAY2 | Monitor em 60 Hz, mas ele suporta 75 Hz"},
       {},
       {},
       {{"refresh:\\\\.\\DISPLAY2", "Imagem 1.2x mais fluida"}}},
      {"one module in four slots",
       [](json& m) { memory_modules(m, json::array({module("DIMM_A2")})); },
       {"warning ram_channel | Memória em canal único (1 pente de 16 GB)"},
       {dual},
       {},
       {{"ram_channel", "Seu PC tem 4 slots, mas só um está ocupado."},
        {"ram_channel", "Em jogos que exigem do processador, o ganho típico é de 10–20% de FPS. Dica: compre"},
        {"ram_channel", "+10% a 20% de FPS"}}},
      {"one module with integrated graphics only",
       [](json& m) {
         // The same single module is a plain warning beside a dedicated card. Here it turns
         // critical, because integrated graphics work out of system memory and suffer more from a
         // single channel.
         memory_modules(m, json::array({module("DIMM_A2")}));
         m["gpus"] = json::array({gpu("AMD Radeon(TM) Graphics", "0x1002", "512 MiB", {"\\\\.\\DISPLAY1"})});
         // Keeps the adapter just under 512 MiB, little enough for it to be taken for the
         // processor's own graphics.
         m["gpus"][0]["dedicated"] = "511 MiB";
       },
       {"critical ram_channel | Memória em canal único (1 pente de 16 GB)"},
       {dual},
       {"ram_"},
       {{"ram_channel", "+30% a 50% de FPS"}, {"ram_channel", "o ganho costuma passar de 30% de FPS."}}},
      {"one module in a one-slot board", [](json& m) {
         memory_modules(m, json::array({module("DIMM_A2")}));
         // With one slot in all there is nowhere to add a module. The warning would be advice
         // nobody can follow, and praise for dual channel would be untrue, so the check says
         // nothing.
         hardware(m)["slots"] = 1;
       },
       {}, {dual}},
      {"two modules on one channel",
       [](json& m) { memory_modules(m, json::array({module("ChannelA-DIMM0"), module("ChannelA-DIMM1")})); },
       {"warning ram_channel | Os pentes de memória estão no mesmo canal"},
       {dual}},
      {"two modules on two channels",
       [](json& m) { memory_modules(m, json::array({module("ChannelA-DIMM0"), module("ChannelB-DIMM0")})); }, {}, {}},
      {"memory below its rated speed on an X3D part",
       [](json& m) { memory_modules(m, json::array({module("A", 3200, 3149, 26), module("B", 3200, 3149, 26)})); },
       {"warning ram_speed | Memória rodando abaixo da velocidade (3149 de 3200 MHz)"},
       {},
       {},
       {{"ram_speed", "No seu Ryzen X3D o ganho em jogos é pequeno"}, {"ram_speed", "Cerca de 1% de FPS"}}},
      {"memory below its rated speed on another processor",
       [](json& m) {
         // 3200 - 3149 is 51 MHz, just past the tolerance; the row with 3150 differs by 50 and
         // stays silent.
         memory_modules(m, json::array({module("A", 3200, 3149, 26), module("B", 3200, 3149, 26)}));
         // Changes nothing about the finding except the expected gain: the healthy machine's
         // processor profits little from faster memory, this one by 5% to 15%.
         processor(m, "AMD Ryzen 7 7700X 8-Core Processor");
       },
       {"warning ram_speed | Memória rodando abaixo da velocidade (3149 de 3200 MHz)"},
       {},
       {},
       {{"ram_speed", "Nos Ryzen 7000/9000"}, {"ram_speed", "+5% a 15% de FPS"}}},
      {"fifty megahertz below is not below",
       [](json& m) { memory_modules(m, json::array({module("A", 3200, 3150, 26), module("B", 3200, 3150, 26)})); }, {}, {}},
      {"DDR4 at 2400 on a desktop",
       [](json& m) { memory_modules(m, json::array({module("A", 2400, 2400, 26), module("B", 2400, 2400, 26)})); },
       {"info ram_speed | Memória na velocidade padrão (2400 MHz)"},
       {}},
      {"DDR4 at 2400 on a laptop",
       [](json& m) {
         memory_modules(m, json::array({module("A", 2400, 2400, 26), module("B", 2400, 2400, 26)}));
         // The same modules bring an info on a desktop. On a laptop the check stays silent, and
         // the filter hides what else the change of PC type does.
         laptop(m);
       },
       {}, {}, {"ram_"}},
      {"DDR5 at 4800", [](json& m) { memory_modules(m, json::array({module("A", 4800, 4800), module("B", 4800, 4800)})); },
       {"info ram_speed | Memória na velocidade padrão (4800 MHz)"}, {}},
      {"DDR5 at 4801", [](json& m) { memory_modules(m, json::array({module("A", 4800, 4801), module("B", 4800, 4801)})); },
       {}, {}},
      {"7.4 GiB of memory", [](json& m) { m["memory"]["total"] = "7.4 GiB"; },
       {"warning ram_size | Pouca memória RAM (7 GB)"}, {}},
      // The limits are 7.5 and 15 GiB: 7.9 GiB is short, not scarce.
      {"7.9 GiB of memory", [](json& m) { m["memory"]["total"] = "7.9 GiB"; },
       {"info ram_size | 8 GB de RAM: no limite para jogos atuais"}, {}},
      {"14 GiB of memory", [](json& m) { m["memory"]["total"] = "14 GiB"; },
       {"info ram_size | 14 GB de RAM: no limite para jogos atuais"}, {}, {},
       {{"ram_size", "page processes Ver o que usa memória"}}},
      {"15.9 GiB of memory", [](json& m) { m["memory"]["total"] = "15.9 GiB"; }, {}, {}},
      {"memory integrity on a processor that speeds it up",
       [](json& m) { hardware(m)["device_guard"] = {{"vbs", 2}, {"running", {2}}, {"available", {1, 2, 3, 5, 7}}}; },
       {"info hvci | Integridade de Memória ligada"},
       {},
       {},
       {{"hvci", "custa de 3% a 6% de FPS"}, {"hvci", "open windowsdefender://coreisolation Abrir Isolamento de núcleo"}}},
      {"memory integrity on a processor without the feature",
       [](json& m) { hardware(m)["device_guard"] = {{"vbs", 2}, {"running", {2}}, {"available", {1, 2, 3, 5}}}; },
       {"warning hvci | Integridade de Memória ligada"},
       {},
       {},
       {{"hvci", "Até 10–15% de FPS"}, {"hvci", "a decisão é sua"}}},
      {"memory integrity with Vanguard installed",
       [](json& m) {
         // The finding appears because 2 is among the running services; credential guard alone
         // lists 1 and brings nothing. The available list sets the severity: with 7 it is an info,
         // without it a warning.
         hardware(m)["device_guard"] = {{"vbs", 2}, {"running", {1, 2}}, {"available", {1, 2, 3, 5}}};
         // Once such a service is present, the advice turns from weighing the cost to keeping the
         // protection on, and the severity falls from warning to info even though 7 is missing
         // above.
         set_hklm(m, "SYSTEM\\CurrentControlSet\\Services\\vgk", "Start", {{"dword", 0}});
       },
       {"info hvci | Integridade de Memória ligada: mantenha assim"},
       {}},
      {"memory integrity with FACEIT, its start value a text",
       [](json& m) {
         hardware(m)["device_guard"] = {{"vbs", 2}, {"running", {2}}, {"available", {7}}};
         // The start value is text here and a number in the row before, and both count as
         // installed. The overlay check in the next test is stricter and ignores text.
         set_hklm(m, "SYSTEM\\CurrentControlSet\\Services\\FACEITService", "Start", "2");
       },
       {"info hvci | Integridade de Memória ligada: mantenha assim"},
       {}},
      {"credential guard alone", [](json& m) { hardware(m)["device_guard"] = {{"vbs", 2}, {"running", {1}}}; }, {}, {}},
  });
}

TEST(CheckupChecks, WindowsSettings) {
  // Power settings are stored under these identifiers, and processor_setting uses them as keys, so
  // a mistyped digit would write a setting that no check reads.
  constexpr const char* kMaxState = "bc5038f7-23e0-4960-96da-33abaf5935ec";
  constexpr const char* kBoost = "be337238-0d82-4146-a960-4f3749d470c7";
  constexpr const char* kIdle = "5d76a2ca-e8c0-402f-a133-2158492d58ad";
  // Shared by the two mitigation values, which have to sit under the same key to be judged
  // together.
  const std::string mm = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
  // Each bad setting is paired with a near miss that must stay silent. The value for mains power
  // decides: 99% plugged in is critical, while 50% on battery alone is ignored. Boost is reported
  // at 0 and not at 2, Windows Update at start value 4 and not at 3. The fix target repeats the id
  // after its "fix:" prefix.
  check_changes({
      {"the processor held at 99%", [=](json& m) { processor_setting(m, kMaxState, 99, 100); },
       {"critical fix:cpu_max_state | Processador limitado a 99% no plano de energia"}, {}, {},
       {{"fix:cpu_max_state", "admin cpu_max_state Liberar 100%"},
        {"fix:cpu_max_state", "Com o \"estado máximo do processador\" abaixo de 100%"}}},
      {"only on battery held at 50%", [=](json& m) { processor_setting(m, kMaxState, 100, 50); }, {}, {}},
      {"boost off", [=](json& m) { processor_setting(m, kBoost, 0, 0); },
       {"critical fix:cpu_boost | Turbo do processador desligado"}, {}, {},
       {{"fix:cpu_boost", "admin cpu_boost Ligar o turbo"}}},
      {"boost aggressive", [=](json& m) { processor_setting(m, kBoost, 2, 2); }, {}, {}},
      {"idle states off", [=](json& m) { processor_setting(m, kIdle, 1, 1); },
       {"warning fix:cpu_idle | Economia de energia do processador desligada"}, {}, {},
       {{"fix:cpu_idle", "admin cpu_idle Corrigir"}}},
      {"timer resolution forced",
       [](json& m) {
         set_hklm(m, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel", "GlobalTimerResolutionRequests",
                  {{"dword", 1}});
       },
       {"info fix:timer | Temporizador global alterado por outro otimizador"}, {}, {},
       {{"fix:timer", "admin timer Voltar ao padrão"}}},
      {"overlays off", [](json& m) { set_hklm(m, "SOFTWARE\\Microsoft\\Windows\\Dwm", "OverlayTestMode", {{"dword", 5}}); },
       {"info fix:mpo | Multiplane Overlay (MPO) desligado"}, {}, {}, {{"fix:mpo", "admin mpo Religar o MPO"}}},
      {"overlays off written as text", [](json& m) { set_hklm(m, "SOFTWARE\\Microsoft\\Windows\\Dwm", "OverlayTestMode", "5"); },
       {}, {}},
      {"Windows Update disabled",
       [](json& m) { set_hklm(m, "SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start", {{"dword", 4}}); },
       {"warning fix:wu | Windows Update desativado"}, {}, {}, {{"fix:wu", "admin wu Reativar"}}},
      {"Windows Update on demand",
       [](json& m) { set_hklm(m, "SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start", {{"dword", 3}}); }, {}, {}},
      {"Defender disabled",
       [](json& m) { set_hklm(m, "SYSTEM\\CurrentControlSet\\Services\\WinDefend", "Start", {{"dword", 4}}); },
       {"warning defender | Microsoft Defender desativado"}, {}, {},
       {{"defender", "open windowsdefender://threat Abrir Segurança do Windows"}}},
      {"processor mitigations off",
       [=](json& m) {
         // Value and mask must both be present for the protections to count as switched off. The
         // row after this one sets the value alone and expects no finding.
         set_hklm(m, mm, "FeatureSettingsOverride", {{"dword", 3}});
         set_hklm(m, mm, "FeatureSettingsOverrideMask", {{"dword", 3}});
       },
       {"warning fix:cpu_mitigations | Proteções do processador desligadas por outro programa"}, {}, {},
       {{"fix:cpu_mitigations", "admin cpu_mitigations Religar proteções"}}},
      {"only one of the two mitigation values",
       [=](json& m) { set_hklm(m, mm, "FeatureSettingsOverride", {{"dword", 3}}); }, {}, {}},
  });
}

TEST(CheckupChecks, Storage) {
  // The healthy machine's verdict on its system disk, which the rows about another kind of disk
  // have to list as removed.
  const std::string nvme = "good system_hdd | Windows em SSD NVMe";
  // Builds the edit for a row from two sizes. The inner lambda copies the pointers and runs later,
  // which works because the rows pass literals.
  const auto volume = [](const char* size, const char* free) {
    return [=](json& m) {
      system_volume(m)["size"] = size;
      system_volume(m)["free"] = free;
    };
  };
  // Adds a second disk with letter D and the media value that makes the system disk count as a
  // hard disk in the row further down. Without games on it the disk would go unmentioned, so the
  // rows supply their own.
  const auto games_disk = [](json& m) {
    hardware(m)["disks"].push_back({{"name", "ST2000DM008-2FR102"}, {"media", 3}, {"bus", 11},
                                    {"volumes", json::array({{{"letter", "D"}, {"size", "1863 GiB"}, {"free", "900 GiB"}}})}});
  };
  // Of the free shares, 90 of 931 GiB (9.7%), 16 of 465 (3.4%) and 14 of 100 (14%) are reported,
  // 40 of 200 (20%) is not. A disk of unknown kind and a system drive that no disk holds lose the
  // good finding but gain no warning. In the games row, the two neighbours named A on D: merge
  // whatever the case of the drive letter, Rápido is on C:, and A returns after B, which leaves A,
  // B, A and a count of 3.
  check_changes({
      {"a 1 TB volume with 90 GiB free (9%)", volume("931 GiB", "90 GiB"),
       {"warning disk_space | Pouco espaço livre no disco C: (90 GB)"}, {}, {},
       {{"disk_space", "page cleanup Liberar espaço"}}},
      {"16 GiB free of 500 GB (3%)", volume("465 GiB", "16 GiB"), {"warning disk_space | Pouco espaço livre no disco C: (16 GB)"}, {}},
      {"14 GiB free of 100 GiB", volume("100 GiB", "14 GiB"), {"warning disk_space | Pouco espaço livre no disco C: (14 GB)"}, {}},
      {"40 GiB free of 200 GiB", volume("200 GiB", "40 GiB"), {}, {}},
      {"Windows on a hard disk", [](json& m) { hardware(m)["disks"][0]["media"] = 3; },
       {"warning system_hdd | Windows instalado em HD (disco mecânico)"}, {nvme}, {},
       {{"system_hdd", "O disco Samsung SSD 990 PRO 2TB é mecânico."}, {"system_hdd", "Carregamentos 3–5x mais rápidos"}}},
      {"Windows on a SATA SSD", [](json& m) { hardware(m)["disks"][0]["bus"] = 11; },
       {"good system_hdd | Windows em SSD"}, {nvme}},
      {"a disk of unknown kind", [](json& m) { hardware(m)["disks"][0]["media"] = 0; }, {}, {nvme}},
      {"Windows on drive D, which the scan does not know",
       [](json& m) { m["env"]["SystemDrive"] = "D:"; }, {}, {nvme}},
      {"games on a hard disk, a repeated neighbour counted once", games_disk,
       {"warning games_hdd | 3 jogo(s) instalados em HD"}, {}, {},
       {{"games_hdd", "A, B, A estão em disco mecânico."}},
       {game("A", "D:\\Jogos\\A"), game("A", "d:\\Jogos\\A2"), game("Rápido", "C:\\Jogos\\R"), game("B", "D:\\Jogos\\B"),
        game("A", "D:\\A")}},
      {"games on the SSD", games_disk, {}, {}, {}, {}, {game("A", "C:\\Jogos\\A")}},
  });
}

TEST(CheckupChecks, DriversAndSystemState) {
  // Replaces the whole driver entry, so neither the provider nor the date of the healthy machine
  // is left to contradict the age.
  const auto driver_age = [](double days) { return [=](json& m) { first_gpu(m)["driver"] = {{"age_days", days}}; }; };
  // Takes the date as text so that the rows can pass impossible and incomplete ones. 2021-13-40
  // still has three numbers and is judged as old, while 2021-06 is ignored.
  const auto driver_date = [](const char* date) { return [=](json& m) { first_gpu(m)["driver"] = {{"date", date}}; }; };
  // Adds count programs and marks the first disabled ones as switched off: run_entries(11, 3)
  // leaves 8 enabled, which is not yet worth a finding, and run_entries(9, 0) leaves 9, which is.
  // The title says exactly 9, so the healthy machine must not have enabled startup programs of its
  // own.
  const auto run_entries = [](int count, int disabled) {
    return [=](json& m) {
      for (int i = 0; i < count; ++i) {
        const std::string name = "Programa" + std::to_string(i);
        m["registry"]["HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"][name] = "C:\\Apps\\" + name + ".exe";
        if (i < disabled) {
          // Uses the same value name as the Run entry, since the name is what ties the two records
          // together.
          m["registry"]["HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"][name] = {
              {"binary", "030000000000000000000000"}};
        }
      }
    };
  };
  // Many rows come in pairs around a limit: 540 and 541 days for a driver, 84.9% and 85.1% for
  // memory in use, just under and exactly seven days for uptime. Whole days are counted, so
  // 1200960 seconds, or 13.9 days, reads as 13. The driver's age is subtracted from the simulated
  // clock, which is why the title can name a fixed date.
  check_changes({
      {"a controller on Windows' basic driver",
       [](json& m) { first_gpu(m)["driver"] = {{"provider", "Microsoft"}, {"age_days", 900}}; },
       {"critical gpu_driver | Placa de vídeo sem driver"}, {}, {},
       {{"gpu_driver", "open https://www.amd.com/pt/support/download/drivers.html Baixar driver"}}},
      {"a driver 540 days old", driver_age(540), {}, {}},
      {"a driver 541 days old", driver_age(541),
       {"info gpu_driver:AMD Radeon RX 7800 XT | Driver de vídeo de 2022-09-07"}, {}, {},
       {{"gpu_driver:AMD Radeon RX 7800 XT", "O driver da AMD Radeon RX 7800 XT tem mais de um ano e meio."},
        {"gpu_driver:AMD Radeon RX 7800 XT", "open https://www.amd.com/pt/support/download/drivers.html Verificar"}}},
      {"a driver dated in the future", driver_date("2030-01-01"), {}, {}},
      {"a date with month 13 and day 40", driver_date("2021-13-40"),
       {"info gpu_driver:AMD Radeon RX 7800 XT | Driver de vídeo de 2021-13-40"}, {}},
      {"a date that is not three numbers", driver_date("2021-06"), {}, {}},
      {"no driver date", driver_date(""), {}, {}},
      {"the processor's graphics beside the card",
       [](json& m) { m["gpus"].push_back(gpu("AMD Radeon(TM) Graphics", "0x1002", "512 MiB", json::array())); m["gpus"][1]["dedicated"] = "256 MiB"; },
       {"info hybrid_gpu | Duas placas de vídeo neste PC"}, {}, {}, {{"hybrid_gpu", "page games Ver jogos"}}},
      {"two integrated adapters",
       [](json& m) {
         // Two adapters alone do not make a hybrid PC; one of them has to be a dedicated card.
         // Replacing the list also removes the healthy machine's card and its findings, hence the
         // filter.
         m["gpus"] = json::array({gpu("Intel(R) UHD Graphics 770", "0x8086", "128 MiB", {"\\\\.\\DISPLAY1"}),
                                  gpu("Intel(R) UHD Graphics", "0x8086", "128 MiB", json::array())});
       },
       {}, {}, {"hybrid_gpu"}},
      {"no page file", [](json& m) {
         // An empty list alone proves nothing, because Windows may manage the file itself. The
         // warning needs this together with the flag below, as the next row shows by leaving the
         // flag alone.
         hardware(m)["page_files"] = json::array();
         hardware(m)["auto_page_file"] = false;
       },
       {"warning pagefile | Arquivo de paginação desativado"}, {}},
      {"no page file in use but Windows manages it", [](json& m) { hardware(m)["page_files"] = json::array(); }, {}, {}},
      {"on battery", [](json& m) { m["battery"] = {{"percent", 64}, {"on_ac", false}}; },
       {"warning battery | Notebook na bateria"}, {}, {"battery"}},
      {"plugged in", [](json& m) { m["battery"] = {{"percent", 64}, {"on_ac", true}}; }, {}, {}, {"battery"}},
      {"85.1% of the memory in use", [](json& m) { m["memory"]["load_pct"] = 85.1; },
       {"warning ram_usage | Memória quase cheia agora (85% em uso)"}, {}, {},
       {{"ram_usage", "page processes Ver processos"}}},
      {"84.9% of the memory in use", [](json& m) { m["memory"]["load_pct"] = 84.9; }, {}, {}},
      {"six days and 23 hours up", [](json& m) { m["uptime_s"] = 6 * 86400 + 23 * 3600; }, {}, {}},
      {"seven days up", [](json& m) { m["uptime_s"] = 7 * 86400; }, {"info uptime | PC ligado há 7 dias sem reiniciar"}, {}},
      {"13.9 days up", [](json& m) { m["uptime_s"] = 1200960; }, {"info uptime | PC ligado há 13 dias sem reiniciar"}, {}},
      {"nine programs start with Windows", run_entries(9, 0), {"info startup | 9 programas abrem com o Windows"}, {}, {},
       {{"startup", "page startup Revisar inicialização"}}},
      {"eight of them enabled", run_entries(11, 3), {}, {}},
  });
}

TEST(CheckupChecks, PcHealth) {
  // Any recent trouble takes this finding away, so most event rows list it as removed.
  const std::string stable = "good health_stable | Nenhum travamento ou erro de hardware em 30 dias";
  // Sets name and revision together because the microcode check needs both. The revision is stored
  // as eight bytes and the upper four hold the number, lowest byte first: 29 01 00 00 is 0x129, as
  // the expected text says.
  const auto cpu_with_revision = [](const char* name, const char* revision) {
    return [=](json& m) {
      processor(m, name);
      m["registry"]["HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"]["Update Revision"] = {{"binary", revision}};
    };
  };
  // Driver recoveries are a warning at one or two and critical at three, whereas a single hardware
  // error is critical at once. An event 31 days old changes nothing and even the good finding
  // stays. A log that cannot be read loses the good finding without adding a warning, as silence
  // is then no proof of health. For the microcode, parts ending in H, U or T, the 12th generation
  // and a revision of only four bytes are passed over.
  check_changes({
      {"one display-driver recovery", [](json& m) { events(m, {event("Display", 4101, 1)}); },
       {"warning health_gpu_resets | O driver de vídeo travou 1 vez nos últimos 30 dias"}, {stable}, {},
       {{"health_gpu_resets", "open https://www.amd.com/pt/support/download/drivers.html Atualizar driver"}}},
      {"two recoveries", [](json& m) { events(m, {event("Display", 4101, 2)}); },
       {"warning health_gpu_resets | O driver de vídeo travou 2 vezes nos últimos 30 dias"}, {stable}},
      {"three recoveries", [](json& m) { events(m, {event("Display", 4101, 3)}); },
       {"critical health_gpu_resets | O driver de vídeo travou 3 vezes nos últimos 30 dias"}, {stable}},
      {"a recovery 31 days ago", [](json& m) { events(m, {event("Display", 4101, 5, 31)}); }, {}, {}},
      {"one hardware error", [](json& m) { events(m, {event("Microsoft-Windows-WHEA-Logger", 19, 1)}); },
       {"critical health_whea | O Windows registrou 1 erros de hardware em 30 dias"}, {stable}},
      {"one unexpected shutdown", [](json& m) { events(m, {event("Microsoft-Windows-Kernel-Power", 41, 1)}); },
       {"warning health_shutdowns | 1 vez o PC desligou sem fechar o Windows"}, {stable}},
      {"two unexpected shutdowns", [](json& m) { events(m, {event("Microsoft-Windows-Kernel-Power", 41, 2)}); },
       {"warning health_shutdowns | 2 vezes o PC desligou sem fechar o Windows"}, {stable}},
      {"an event log that cannot be read", [](json& m) { hardware(m)["fails"] = {"Get-WinEvent"}; }, {}, {stable}},
      {"Intel 13th generation without the fix",
       cpu_with_revision("Intel(R) Core(TM) i9-13900K", "0000000029010000"),
       {"critical health_microcode | Atualize a BIOS: seu processador está sem a correção da Intel"}, {}, {},
       {{"health_microcode", "O Intel(R) Core(TM) i9-13900K está com o microcode 0x129."},
        {"health_microcode", "da placa-mãe (System manufacturer System Product Name)."}}},
      {"Intel 14th generation with it", cpu_with_revision("Intel(R) Core(TM) i7-14700KF", "000000002B010000"),
       {"good health_microcode | Processador Intel com a correção mais recente"}, {}, {},
       {{"health_microcode", "Microcode 0x12B:"}}},
      {"a mobile part", cpu_with_revision("13th Gen Intel(R) Core(TM) i7-13700H", "0000000000010000"), {}, {}},
      {"a low-power part", cpu_with_revision("13th Gen Intel(R) Core(TM) i5-1335U", "0000000000010000"), {}, {}},
      {"a T part", cpu_with_revision("13th Gen Intel(R) Core(TM) i7-13700T", "0000000000010000"), {}, {}},
      {"12th generation", cpu_with_revision("12th Gen Intel(R) Core(TM) i9-12900K", "0000000000010000"), {}, {}},
      {"a revision of four bytes", cpu_with_revision("Intel(R) Core(TM) i9-13900K", "00000000"), {}, {}},
      {"the desktop part on a laptop",
       [=](json& m) {
         // cpu_with_revision returns an edit, which is applied here at once so that a second edit
         // can follow in the same row.
         cpu_with_revision("Intel(R) Core(TM) i9-13900K", "0000000029010000")(m);
         laptop(m);
       },
       {}, {}, {"health_microcode"}},
      {"a two-chiplet X3D without AMD's chipset driver", [](json& m) { processor(m, "AMD Ryzen 9 7950X3D 16-Core Processor"); },
       {"warning health_x3d | Falta o driver de chipset da AMD para o seu Ryzen X3D"}, {}, {},
       {{"health_x3d", "open https://www.amd.com/pt/support/download/drivers.html Baixar driver de chipset"}}},
      {"a two-chiplet X3D with it",
       [](json& m) {
         processor(m, "AMD Ryzen 9 9950X3D 16-Core Processor");
         // The service entry is the evidence that the driver is there. Without it, a processor of
         // this kind gets the warning of the row before.
         set_hklm(m, "SYSTEM\\CurrentControlSet\\Services\\amd3dvcache", "Start", {{"dword", 3}});
       },
       {"good health_x3d | Driver do 3D V-Cache instalado"}, {}},
  });
}

// Edits m in place and also returns a copy of it; the rows ignore the copy and go on with m. They
// should call this first, as it replaces the whole list of cards and sets the PC type.
json hybrid_laptop(json& m, const char* maker, const char* model) {
  laptop(m);
  hardware(m)["maker"] = maker;
  hardware(m)["model"] = model;
  // The order matters to the callers: index 0 is the integrated adapter with the panel attached
  // and index 1 the dedicated card without outputs. The card may draw 35 W of a possible 115 W, so
  // the power row needs nothing more than a charger.
  m["gpus"] = json::array({gpu("Intel(R) UHD Graphics", "0x8086", "128 MiB", {"\\\\.\\DISPLAY1"}),
                           gpu("NVIDIA GeForce RTX 4060 Laptop GPU", "0x10DE", "8 GiB", json::array(),
                               {{"rebar", true}, {"power_limit_w", 35}, {"max_power_limit_w", 115}})});
  return m;
}

TEST(CheckupChecks, GraphicsHardware) {
  const auto mux = [](const char* maker, const char* model) { return [=](json& m) { hybrid_laptop(m, maker, model); }; };
  // Leaves the PC with this card alone, so a rebar finding can come from no other. The card is
  // captured by value because the edit runs after this lambda has returned.
  const auto one_card = [](json card) { return [=](json& m) { m["gpus"] = json::array({card}); }; };
  const auto out = json::array({"\\\\.\\DISPLAY1"});
  // Removed by nearly every Resizable BAR row, even the one that ends in good: there the finding
  // names another card's state under the same title but is not equal to the baseline's.
  const std::string rebar_on = "good rebar_off | Resizable BAR ligado";
  // Shared by the advice for different cards. It begins with a space because it is appended to a
  // sentence that ends in a full stop.
  const std::string bios =
      " Entre na BIOS (aperte Del ou F2 ao ligar o PC), ative \"Above 4G Decoding\" e \"Re-Size BAR Support\" (na AMD "
      "pode se chamar Smart Access Memory) e desligue o \"CSM\". Se a opção não existir, atualize a BIOS.";
  // For the laptop panel, maker and model choose the app that the advice names. They are searched
  // for letters, so "Graphpad", which contains hp, gets the same advice as the row before it, and
  // an unknown maker gets a general hint. For Resizable BAR, the size of BAR1 outweighs what
  // Direct3D says: 256 MiB means off and 8192 MiB means on, whichever flag is set beside it.
  check_changes({
      {"a hybrid ASUS laptop whose panel hangs off the integrated graphics", mux("ASUSTeK COMPUTER INC.", "TUF Gaming A15"),
       {"warning laptop_mux | A tela do notebook passa pela placa integrada"}, {}, {"laptop_mux"},
       {{"laptop_mux", "a NVIDIA GeForce RTX 4060 Laptop GPU desenha o jogo e manda cada quadro pela Intel(R) UHD Graphics"},
        {"laptop_mux", "No Armoury Crate, em Modo GPU, escolha \"Ultimate\" (ou \"MUX: dGPU\"). Precisa reiniciar."}}},
      {"an HP Victus", mux("HP", "Victus by HP Gaming Laptop 16"),
       {"warning laptop_mux | A tela do notebook passa pela placa integrada"}, {}, {"laptop_mux"},
       {{"laptop_mux", "No OMEN Gaming Hub"}}},
      {"letters hp inside another word", mux("Samsung", "Graphpad 15"),
       {"warning laptop_mux | A tela do notebook passa pela placa integrada"}, {}, {"laptop_mux"},
       {{"laptop_mux", "No OMEN Gaming Hub"}}},
      {"an unknown maker", mux("Positivo Tecnologia SA", "Vision R15"),
       {"warning laptop_mux | A tela do notebook passa pela placa integrada"}, {}, {"laptop_mux"},
       {{"laptop_mux", "Procure no app do fabricante ou na BIOS a opção \"MUX\""}}},
      {"a laptop whose dedicated graphics drives the panel",
       [](json& m) {
         hybrid_laptop(m, "Lenovo", "Legion 5");
         // Moves the panel from the integrated adapter to the dedicated card. Both lines are
         // needed, or the display would hang off two adapters or none.
         m["gpus"][0]["outputs"] = json::array();
         m["gpus"][1]["outputs"] = {"\\\\.\\DISPLAY1"};
       },
       {"good laptop_mux | Tela ligada direto na placa dedicada"}, {}, {"laptop_mux"}},
      {"the same wiring on a desktop", [](json& m) {
         hybrid_laptop(m, "Lenovo", "Legion 5");
         // Has to follow hybrid_laptop, which sets the type to 2. The wiring is the same, but
         // there is no built-in panel to speak of.
         hardware(m)["pc_type"] = 1;
       },
       {}, {}, {"laptop_mux"}},
      {"Resizable BAR off on a Radeon", [](json& m) { first_gpu(m)["rebar"] = false; },
       {"warning rebar_off | Resizable BAR desligado na AMD Radeon RX 7800 XT"}, {rebar_on}, {"rebar"},
       {{"rebar_off", "Nas placas AMD (Smart Access Memory), ligar dá em média 3% a 5% e até 17% em alguns jogos." + bios},
        {"rebar_off", "3% a 5% em média, até 17% em alguns jogos"}}},
      {"a Windows that cannot tell", [](json& m) {
         // On this build the state cannot be told, so the good finding disappears and no warning
         // takes its place.
         m["registry"]["HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"]["CurrentBuild"] = "22631";
       },
       {}, {rebar_on}, {"rebar"}},
      {"an Intel Arc with it off on a laptop",
       [=](json& m) {
         // The card is given without a rebar flag, and the expected result treats that as off. For
         // this kind of card the loss is large enough to be critical, where others get a warning
         // or an info.
         m["gpus"] = json::array({gpu("Intel(R) Arc(TM) A770 Graphics", "0x8086", "16 GiB", out)});
         // Adds the closing sentence about the option depending on the manufacturer; the severity
         // does not soften.
         laptop(m);
       },
       {"critical rebar_off | Resizable BAR desligado na Intel(R) Arc(TM) A770 Graphics"}, {rebar_on}, {"rebar"},
       {{"rebar_off", "As placas Intel Arc perdem de 24% a 40% de FPS sem ele." + bios +
                          " Em notebooks essa opção nem sempre existe: depende do fabricante."}}},
      {"an RTX 3060 whose BAR1 is 256 MiB though Direct3D says on",
       one_card(gpu("NVIDIA GeForce RTX 3060", "0x10DE", "12 GiB", out, {{"rebar", true}, {"bar1_mib", 256}})),
       {"info rebar_off | Resizable BAR desligado na NVIDIA GeForce RTX 3060"}, {rebar_on}, {"rebar"},
       {{"rebar_off", "Cerca de 1% (só em alguns jogos)"}}},
      {"an RTX 3060 whose BAR1 is 8 GiB though Direct3D says off",
       one_card(gpu("NVIDIA GeForce RTX 3060", "0x10DE", "12 GiB", out, {{"rebar", false}, {"bar1_mib", 8192}})),
       {"good rebar_off | Resizable BAR ligado"}, {rebar_on}, {"rebar"}},
      {"an RTX 4070 without nvidia-smi, Direct3D saying off",
       [=](json& m) {
         one_card(gpu("NVIDIA GeForce RTX 4070", "0x10DE", "12 GiB", out, {{"rebar", false}}))(m);
         // Takes away the tool that would report BAR1. Direct3D's "off" is not enough for a claim
         // about this card, so nothing is said at all.
         m["nvidia_smi"] = {{"location", "none"}};
       },
       {}, {rebar_on}, {"rebar"}},
      {"an RTX 2080 is not eligible", one_card(gpu("NVIDIA GeForce RTX 2080", "0x10DE", "8 GiB", out)), {}, {rebar_on}, {"rebar"}},
      {"nor an RX 5700 XT", one_card(gpu("AMD Radeon RX 5700 XT", "0x1002", "8 GiB", out)), {}, {rebar_on}, {"rebar"}},
      {"a legacy BIOS with an RTX 4070 and an RX 7800 XT",
       [=](json& m) {
         // The row with the other card spells this in capitals, so the comparison must ignore
         // case. Old-style firmware replaces the usual finding with rebar_legacy, since the option
         // cannot be used before that changes.
         hardware(m)["firmware"] = "Legacy";
         // Put in front of the existing card, because the detail names the first of the two. The
         // stated gain of 3% to 17% covers both.
         m["gpus"].insert(m["gpus"].begin(), gpu("NVIDIA GeForce RTX 4070", "0x10DE", "12 GiB", json::array()));
       },
       {"warning rebar_legacy | Windows instalado no modo antigo (BIOS legado)"}, {rebar_on}, {"rebar"},
       {{"rebar_legacy", "Nesse modo a NVIDIA GeForce RTX 4070 não consegue usar o Resizable BAR"},
        {"rebar_legacy", "Até 3% a 17%, conforme o jogo"}}},
      {"a legacy BIOS with an Intel Arc",
       [=](json& m) {
         hardware(m)["firmware"] = "LEGACY";
         one_card(gpu("Intel(R) Arc(TM) B580 Graphics", "0x8086", "12 GiB", out))(m);
       },
       {"warning rebar_legacy | Windows instalado no modo antigo (BIOS legado)"}, {rebar_on}, {"rebar"},
       {{"rebar_legacy", "Até 24% a 40% de FPS"}}},
      {"a card at x8 of x16", [](json& m) { first_gpu(m)["pcie"] = {{"width", 8}, {"max", 16}}; },
       {"warning pcie_width | Placa de vídeo funcionando em x8 em vez de x16"}, {}, {"pcie"},
       {{"pcie_width", "A AMD Radeon RX 7800 XT está usando só 8 das 16 linhas"}}},
      {"x4 of x4", [](json& m) { first_gpu(m)["pcie"] = {{"width", 4}, {"max", 4}}; }, {}, {}, {"pcie"}},
      {"x1 of x4", [](json& m) { first_gpu(m)["pcie"] = {{"width", 1}, {"max", 4}}; }, {}, {}, {"pcie"}},
      {"a link of width 0", [](json& m) { first_gpu(m)["pcie"] = {{"width", 0}, {"max", 16}}; }, {}, {}, {"pcie"}},
      {"two cards at reduced width",
       [=](json& m) {
         // Every card is judged by its own link, so this row expects two findings with the same
         // id, x8 of x16 and x4 of x8. The rows above show the exceptions: a card made for x4 is
         // never reported, even at x1, and a width of 0 counts as unknown.
         first_gpu(m)["pcie"] = {{"width", 8}, {"max", 16}};
         m["gpus"].push_back(gpu("AMD Radeon RX 7600", "0x1002", "8 GiB", json::array(), {{"pcie", {{"width", 4}, {"max", 8}}}}));
       },
       {"warning pcie_width | Placa de vídeo funcionando em x8 em vez de x16",
        "warning pcie_width | Placa de vídeo funcionando em x4 em vez de x8"},
       {}, {"pcie"}},
      {"x8 of x16 on a laptop",
       [](json& m) {
         first_gpu(m)["pcie"] = {{"width", 8}, {"max", 16}};
         // A narrower link is often how a laptop is built and not a badly seated card, so the
         // check is left out there.
         laptop(m);
       },
       {}, {}, {"pcie"}},
      {"a plugged-in laptop's graphics at 35 W of 115 W",
       [](json& m) {
         hybrid_laptop(m, "Acer", "Nitro V 15");
         // The limit is judged only when the laptop is not known to be on battery, where a low
         // limit is normal. 35 of 115 W is about 30%.
         m["battery"] = {{"percent", 80}, {"on_ac", true}};
       },
       {"warning laptop_gpu_power | Placa de vídeo do notebook limitada a 35 W (ela aguenta 115 W)"}, {}, {"laptop_gpu_power"},
       {{"laptop_gpu_power", "menos energia para a NVIDIA GeForce RTX 4060 Laptop GPU."}}},
      {"the same on battery",
       [](json& m) {
         hybrid_laptop(m, "Acer", "Nitro V 15");
         m["battery"] = {{"percent", 80}, {"on_ac", false}};
       },
       {}, {}, {"laptop_gpu_power"}},
      {"the same when Windows does not know the battery",
       [](json& m) {
         hybrid_laptop(m, "Acer", "Nitro V 15");
         // An unknown battery state does not silence the check; only a known "not on mains" does,
         // as in the row before.
         m["battery"] = "unknown";
       },
       {"warning laptop_gpu_power | Placa de vídeo do notebook limitada a 35 W (ela aguenta 115 W)"}, {}, {"laptop_gpu_power"}},
      {"90 W of 115 W",
       [](json& m) {
         hybrid_laptop(m, "Acer", "Nitro V 15");
         // 90 of 115 W is about 78%, near enough to the maximum to pass.
         m["gpus"][1]["power_limit_w"] = 90;
       },
       {}, {}, {"laptop_gpu_power"}},
      {"the monitor on the motherboard",
       [=](json& m) {
         // The dedicated card must be without a display while another adapter has one. If the card
         // kept its output, the PC would simply have two monitors in two places.
         first_gpu(m)["outputs"] = json::array();
         m["gpus"].push_back(gpu("AMD Radeon(TM) Graphics", "0x1002", "512 MiB", out));
         m["gpus"][1]["dedicated"] = "512 MiB";
         // The last assignment is the one that counts: 536870911 is one byte short of 512 MiB, the
         // largest size below that mark. It also shows that a size may be given in bytes as well
         // as in text.
         m["gpus"][1]["dedicated"] = 536870911;
       },
       {"critical monitor_on_motherboard | Monitor ligado na placa-mãe, não na placa de vídeo"}, {}, {"monitor_on"},
       {{"monitor_on_motherboard",
         "O cabo do monitor está na saída de vídeo da placa-mãe (AMD Radeon(TM) Graphics). Assim os jogos"},
        {"monitor_on_motherboard", "Ligue o cabo numa das saídas da AMD Radeon RX 7800 XT (ficam"}}},
      {"the same with a 1 GiB card",
       [=](json& m) {
         // A card with 1 GiB is too modest for the critical advice to move the cable, although the
         // wiring is the same as in the row above.
         m["gpus"] = json::array({gpu("NVIDIA GeForce GT 730", "0x10DE", "1 GiB", json::array()),
                                  gpu("Intel(R) HD Graphics 4600", "0x8086", "128 MiB", out)});
       },
       {}, {}, {"monitor_on"}},
      // A type that could not be read is 0, which is not a laptop.
      {"the same on a PC whose type is unknown",
       [=](json& m) {
         first_gpu(m)["outputs"] = json::array();
         m["gpus"].push_back(gpu("Intel(R) UHD Graphics 770", "0x8086", "128 MiB", out));
         hardware(m)["fails"] = {"Win32_ComputerSystem"};
       },
       {"critical monitor_on_motherboard | Monitor ligado na placa-mãe, não na placa de vídeo"}, {}, {"monitor_on"}},
      {"GeForce GTX 10 and GT 10 at the end of driver support",
       [=](json& m) {
         // The first two cards get a finding each, so one does not hide the other. The third is
         // there to show that the check tells generations apart.
         m["gpus"] = json::array({gpu("NVIDIA GeForce GTX 1080", "0x10DE", "8 GiB", out),
                                  gpu("NVIDIA GeForce GT 1030", "0x10DE", "2 GiB", json::array()),
                                  gpu("NVIDIA GeForce GTX 1660 SUPER", "0x10DE", "6 GiB", json::array())});
       },
       {"info gpu_driver_eol | A NVIDIA GeForce GTX 1080 não recebe mais otimizações para jogos novos",
        "info gpu_driver_eol | A NVIDIA GeForce GT 1030 não recebe mais otimizações para jogos novos"},
       {}, {"gpu_driver_eol"}},
      {"a Radeon RX 6600 in maintenance mode", one_card(gpu("AMD Radeon RX 6600", "0x1002", "8 GiB", out)),
       {"info gpu_driver_eol | A AMD Radeon RX 6600 está em \"modo de manutenção\" na AMD"}, {}, {"gpu_driver_eol"}},
  });
}

// Many desktops report PC type 0 (unspecified): only type 2 is a laptop, so every check that is
// not for laptops still speaks there.
TEST(CheckupChecks, APcOfTypeZeroIsNotALaptop) {
  // Runs the row's own edit first and sets the type afterwards, so the type holds whatever the
  // edit did. The function is captured by value because the returned lambda is called after this
  // one has ended.
  const auto type_zero = [](std::function<void(json&)> change) {
    return [change](json& m) {
      change(m);
      hardware(m)["pc_type"] = 0;
    };
  };
  const auto out = json::array({"\\\\.\\DISPLAY1"});
  // These rows repeat edits from the tests above and expect the same titles as on a plain desktop.
  // For the memory, the microcode and the link width, the tests above show that a laptop would
  // have got no finding.
  check_changes({
      {"DDR4 at 2400",
       type_zero([](json& m) { memory_modules(m, json::array({module("A", 2400, 2400, 26), module("B", 2400, 2400, 26)})); }),
       {"info ram_speed | Memória na velocidade padrão (2400 MHz)"}, {}, {"ram_speed"}},
      {"Intel 13th generation without the microcode fix",
       type_zero([](json& m) {
         processor(m, "Intel(R) Core(TM) i9-13900K");
         // The same revision as in the health test, 0x129 in the upper four bytes, lowest byte
         // first.
         m["registry"]["HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"]["Update Revision"] = {{"binary", "0000000029010000"}};
       }),
       {"critical health_microcode | Atualize a BIOS: seu processador está sem a correção da Intel"}, {}, {"health_microcode"}},
      {"a card at x8 of x16", type_zero([](json& m) { first_gpu(m)["pcie"] = {{"width", 8}, {"max", 16}}; }),
       {"warning pcie_width | Placa de vídeo funcionando em x8 em vez de x16"}, {}, {"pcie"}},
      {"the monitor on the motherboard",
       type_zero([=](json& m) {
         first_gpu(m)["outputs"] = json::array();
         m["gpus"].push_back(gpu("Intel(R) UHD Graphics 770", "0x8086", "128 MiB", out));
       }),
       {"critical monitor_on_motherboard | Monitor ligado na placa-mãe, não na placa de vídeo"}, {}, {"monitor_on"}},
  });
}

TEST(CheckupChecks, ThrottlingWindowsVersionAndTweaks) {
  // Describes a Windows version by build number and display version. Leaving the second one out
  // removes it from the registry instead of writing an empty text.
  const auto build = [](const char* number, std::optional<const char*> display) {
    return [=](json& m) {
      json& key = m["registry"]["HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"];
      // Both names for the build are written, so a reader of either one sees the same version.
      key["CurrentBuild"] = number;
      key["CurrentBuildNumber"] = number;
      if (display) {
        key["DisplayVersion"] = *display;
      } else {
        // Without this value the title falls back to the build number, "versão 22631" in place of
        // "23H2".
        key.erase("DisplayVersion");
      }
    };
  };
  // Two slowdowns are tolerated and three are reported, but even then the good health_stable
  // finding remains, as the empty removed list shows. Windows 10 is a warning and an older Windows
  // 11 an info. The build 26100.1 is not a whole number, so no version is guessed from it.
  check_changes({
      {"the processor slowed twice", [](json& m) { events(m, {event("Microsoft-Windows-Kernel-Processor-Power", 37, 2)}); },
       {}, {}},
      {"three times", [](json& m) { events(m, {event("Microsoft-Windows-Kernel-Processor-Power", 37, 3)}); },
       {"warning health_cpu_throttle | O processador foi freado 3 vezes no último mês"}, {}, {},
       {{"health_cpu_throttle", "Confira se o cooler está girando"}}},
      {"three times on a laptop",
       [](json& m) {
         events(m, {event("Microsoft-Windows-Kernel-Processor-Power", 37, 3)});
         // Keeps the finding and its title but changes the advice, so the row checks a text that
         // appears for laptops.
         laptop(m);
       },
       {"warning health_cpu_throttle | O processador foi freado 3 vezes no último mês"}, {}, {"health_cpu_throttle"},
       {{"health_cpu_throttle", "nada de jogar na cama"}}},
      {"Windows 10", build("19045", "22H2"),
       {"warning windows_version | Windows 10: sem atualizações desde outubro de 2025"}, {}, {"windows_version"},
       {{"windows_version", "open ms-settings:windowsupdate Abrir o Windows Update"}}},
      {"Windows 11 23H2", build("22631", "23H2"),
       {"info windows_version | Windows 11 desatualizado (23H2)"}, {}, {"windows_version"}},
      {"Windows 11 without its display version", build("22631", std::nullopt),
       {"info windows_version | Windows 11 desatualizado (versão 22631)"}, {}, {"windows_version"}},
      {"a build that cannot be read", build("26100.1", "24H2"), {}, {}, {"windows_version"}},
      {"Game Mode off",
       [](json& m) { m["registry"]["HKCU\\Software\\Microsoft\\GameBar"]["AutoGameModeEnabled"] = {{"dword", 0}}; },
       {"warning tweak:game_mode | Modo de Jogo do Windows"}, {}, {}, {{"tweak:game_mode", "tweak game_mode Aplicar"}}},
      {"a tweak that is not recommended",
       [](json& m) {
         m["registry"]["HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences"]["DirectXUserGlobalSettings"] =
             "SwapEffectUpgradeEnable=1;";
       },
       {}, {}},
      {"a recommended tweak that this Windows cannot have",
       [=](json& m) {
         // Emptying the setting below leaves the tweak not applied, which would normally be
         // reported. This older build cannot have it, and a tweak that nobody can apply must not
         // be suggested.
         build("19045", "22H2")(m);
         m["registry"]["HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences"]["DirectXUserGlobalSettings"] = "";
       },
       {}, {}, {"tweak:"}},
      {"the Balanced plan", [](json& m) { m["power"]["active"] = "381b4222-f694-41f0-9685-ff5bb260df2e"; },
       {"warning tweak:power_plan | Plano de energia de alto desempenho"}, {}},
  });
}

// ---- what a failed inventory does not claim ----------------------------------------------

TEST(Checkup, AFailedInventoryClaimsNothingItCouldNotRead) {
  struct Row {
    const char* name;
    std::function<void(json&)> change;
    std::vector<std::string> findings;
    std::string model;
  };
  // When the script fails, whether by printing nonsense or by not starting, two findings remain,
  // because display modes and Resizable BAR are read in another way. The model comes from the
  // script and is empty with it. A single failing query, as in the third row, costs only the facts
  // it would have supplied.
  const Row rows[] = {
      // No page-file warning and no clean record: neither was read. What does not come from
      // the script is still checked.
      {"PowerShell prints nonsense",
       [](json& m) { m["tools"] = json::array({{{"program", kPowerShell}, {"stdout", "ERRO"}}}); },
       {"good refresh:\\\\.\\DISPLAY1", "good rebar_off"}, ""},
      {"PowerShell cannot start", [](json& m) { m["tools"] = json::array({{{"program", kPowerShell}, {"fail", 2}}}); },
       {"good refresh:\\\\.\\DISPLAY1", "good rebar_off"}, ""},
      {"no page file, but the page-file query fails",
       [](json& m) {
         // These two settings bring the page-file warning in the driver test. Here the query
         // behind them fails as well, and the failure has to win over the values.
         hardware(m)["page_files"] = json::array();
         hardware(m)["auto_page_file"] = false;
         hardware(m)["fails"] = {"Win32_PageFileUsage"};
       },
       {"good refresh:\\\\.\\DISPLAY1", "good ram_channel", "good system_hdd", "good health_stable", "good rebar_off"},
       "System manufacturer System Product Name"},
      // Not "Pouca memória RAM (0 GB)" nor a memory use worked out of nothing.
      {"Windows cannot say how much memory there is", [](json& m) { m["memory"]["fail"] = 5; },
       {"good refresh:\\\\.\\DISPLAY1", "good ram_channel", "good system_hdd", "good health_stable", "good rebar_off"},
       "System manufacturer System Product Name"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    json machine = healthy();
    r.change(machine);
    const ScanReport report = checkup(machine);
    std::vector<std::string> got;
    for (const Finding& f : report.findings) got.push_back(std::string(severity_name(f.severity)) + " " + f.id);
    EXPECT_EQ(got, r.findings);
    EXPECT_EQ(report.model, r.model);
    // What could not be read costs no points: the remaining findings are good ones, and those take
    // nothing off.
    EXPECT_EQ(report.score, 100);
  }
}

// The report's displays are the ones its refresh findings name.
TEST(Checkup, TheReportCarriesTheDisplaysItJudged) {
  const ScanReport report = checkup(testing::machine_file("default.json"));
  // Stops the test here when the number is wrong, as the next lines index into the list.
  ASSERT_EQ(report.displays.size(), 2u);
  EXPECT_EQ(report.displays[0].device, "\\\\.\\DISPLAY1");
  EXPECT_EQ(report.displays[0].maxHz, 144u);
  const Finding* refresh = find(report, "refresh:\\\\.\\DISPLAY1");
  // Both this check and the next must stop the test on failure, since the last line goes through
  // the pointer and the optional fix.
  ASSERT_NE(refresh, nullptr);
  ASSERT_TRUE(refresh->fix);
  // The fix has to act on the very device that was judged, or applying it would change the rate of
  // another monitor.
  EXPECT_EQ(refresh->fix->target, report.displays[0].device);
}

}  // namespace
}  // namespace quorvel
