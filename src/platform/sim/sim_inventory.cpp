/*
 * Answers the PC inventory script without running it: once the script text contains every expected
 * fragment, one JSON object is built from the machine file and returned as the script's output.
 * read_facts() gathers the guard state, disks, page files and adapters, and read_sim_hardware()
 * supplies memory, model and event data. Both describe the PC as if its queries worked;
 * inventory_script() then swaps in empty, zero or false values for the queries marked as failing.
 * check_inventory_sections() runs the same read_facts(), so checking and answering follow one set
 * of rules.
 */
#include "platform/sim/sim_inventory.hpp"

#include <array>
#include <chrono>
#include <cstdio>

#include "common/text.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_hardware.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_values.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// What makes a script the inventory script: every query it makes, the filters and the output
// form. A script that lost one is not answered, so a change to the program's script shows up.
constexpr std::array<std::string_view, 25> kInventoryScriptQueries = {
    "$ErrorActionPreference = 'SilentlyContinue'",
    "[Console]::OutputEncoding = [Text.Encoding]::UTF8",
    "Get-CimInstance Win32_PhysicalMemory |",
    "Get-CimInstance Win32_PhysicalMemoryArray | Measure-Object -Property MemoryDevices -Sum",
    "Get-CimInstance -Namespace 'root\\Microsoft\\Windows\\DeviceGuard' -ClassName Win32_DeviceGuard",
    "$storage = 'root\\Microsoft\\Windows\\Storage'",
    "-ClassName MSFT_PhysicalDisk",
    "-ClassName MSFT_Partition | Where-Object { [int]$_.DriveLetter -gt 0 }",
    "-ClassName MSFT_Volume | Where-Object { [int]$_.DriveLetter -gt 0 }",
    "Get-CimInstance Win32_VideoController",
    "$_.DriverDate.ToString('yyyy-MM-dd')",
    "Get-CimInstance Win32_PageFileUsage -ErrorVariable pagefileErrors",
    "Get-CimInstance Win32_ComputerSystem",
    "Get-WinEvent -FilterHashtable $filter -MaxEvents 200 -ErrorAction Stop",
    "$filter['StartTime'] = (Get-Date).AddDays(-30)",
    "-notlike 'NoMatchingEventsFound*'",
    "Count-Events @{ ProviderName = 'Display'; Id = 4101 }",
    "Count-Events @{ ProviderName = 'Microsoft-Windows-WHEA-Logger' }",
    "Count-Events @{ ProviderName = 'Microsoft-Windows-Kernel-Power'; Id = 41 }",
    "Count-Events @{ ProviderName = 'Microsoft-Windows-Kernel-Processor-Power'; Id = 37 }",
    "Get-PnpDevice -Class Display -PresentOnly",
    "-KeyName 'DEVPKEY_PciDevice_CurrentLinkWidth', 'DEVPKEY_PciDevice_MaxLinkWidth'",
    "$env:firmware_type",
    "eventsRead = [bool]$eventsRead",
    "ConvertTo-Json -Depth 4 -Compress",
};

// Only a value that is present goes through machine_number() with the limit. The fallback is
// returned as given, so callers must pick one that is already in range.
std::uint64_t number_at(const json& parent, const char* key, const std::string& where, std::uint64_t fallback,
                        std::uint64_t max = 0xFFFFFFFF) {
  const json* v = find_field(parent, key);
  return v == nullptr ? fallback : machine_number(*v, member_path(where, key), max);
}

// Sizes do not go through number_at(), whose default limit of 0xFFFFFFFF ends one byte short of 4
// GiB. An absent size reads as 0.
std::uint64_t bytes_at(const json& parent, const char* key, const std::string& where) {
  const json* v = find_field(parent, key);
  return v == nullptr ? 0 : machine_bytes(*v, member_path(where, key));
}

// Null counts as absent and gives the fallback, but an empty list is an answer of its own and
// stays empty.
ordered_json numbers_at(const json& parent, const char* key, const std::string& where, ordered_json fallback) {
  if (const json* v = find_field(parent, key); v == nullptr || v->is_null()) return fallback;
  const json& list = list_section(parent, key, where);
  ordered_json out = ordered_json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    out.push_back(machine_number(list[i], element_path(member_path(where, key), i), 0xFFFF));
  }
  return out;
}

// The date `days` days before the clock's day, as "yyyy-MM-dd".
std::string date_days_ago(Clock& clock, double days) {
  // The age is subtracted before rounding down to a day, so half a day before 06:00 on 10 March
  // gives 9 March. It has to be floor rather than a cast: an age of up to 36500 days can reach
  // back before 1970, where a cast rounds toward zero and lands a day late.
  const auto day =
      std::chrono::floor<std::chrono::days>(clock.now() - std::chrono::duration<double, std::ratio<86400>>(days));
  const std::chrono::year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

// AdapterCompatibility as the vendors' drivers set it.
std::string driver_provider(std::uint64_t vendor_id) {
  // An id outside the three cases gives an empty text, and so does the 0 that adapters() passes
  // when the machine file has no vendor_id.
  switch (vendor_id) {
    case 0x10DE: return "NVIDIA";
    case 0x1002: return "Advanced Micro Devices, Inc.";
    case 0x8086: return "Intel Corporation";
    default: return "";
  }
}

// One entry feeds two parts of the answer: name, driver, date and vendor go to "gpus", name and
// the two widths to "pcieLinks". Both lists therefore use the same names in the same order.
struct Adapter {
  std::string name;
  std::string driver;
  std::string date;
  std::string vendor;
  std::uint32_t width = 0;
  std::uint32_t max_width = 0;
};

// The graphics hardware of "gpus", in order: video controllers and display devices alike.
std::vector<Adapter> adapters(const json& machine, Clock& clock) {
  std::vector<Adapter> out;
  const json& gpus = list_section(machine, "gpus");
  for (std::size_t i = 0; i < gpus.size(); ++i) {
    const std::string where = element_path("gpus", i);
    const json& g = as_object(gpus[i], where);
    // Software adapters are dropped before their other fields are read. The index still counts
    // them, so the paths in error messages match positions in the machine file.
    if (field_bool(g, "software", false, where)) continue;
    Adapter a;
    a.name = field_string(g, "name", "", where);
    const std::string at_driver = member_path(where, "driver");
    const json& driver = section(g, "driver", where);
    a.driver = field_string(driver, "version", "", at_driver);
    // An age wins over a fixed date and moves with the simulated clock: with the clock at 15
    // March, 10 days gives 5 March.
    if (const json* age = find_field(driver, "age_days")) {
      a.date = date_days_ago(clock, as_number(*age, member_path(at_driver, "age_days"), 0, 36500));
    } else {
      a.date = field_string(driver, "date", "", at_driver);
    }
    // The default is worked out before the call, so vendor_id is read and checked even when the
    // driver names its provider.
    a.vendor = field_string(driver, "provider", driver_provider(number_at(g, "vendor_id", where, 0)), at_driver);
    // 512 MiB of dedicated memory decides the default link. Without a "pcie" section, an adapter
    // with 8 GiB gets 16 lanes and one with 128 MiB gets 0.
    const bool dedicated = bytes_at(g, "dedicated", where) >= 512ull * 1024 * 1024;
    const json& pcie = section(g, "pcie", where);
    const std::string at_pcie = member_path(where, "pcie");
    a.max_width = static_cast<std::uint32_t>(number_at(pcie, "max", at_pcie, dedicated ? 16 : 0, 32));
    // Without a width of its own the link runs at its maximum, so {"max": 8} gives 8 for both
    // values.
    a.width = static_cast<std::uint32_t>(number_at(pcie, "width", at_pcie, a.max_width, 32));
    out.push_back(std::move(a));
  }
  return out;
}

// Returns a single letter from A to Z, or an empty text for a volume that has none. Lower case is
// refused rather than converted, and callers must handle the empty case.
std::string letter_at(const json& volume, const std::string& where) {
  const std::string letter = field_string(volume, "letter", "", where);
  if (letter.size() > 1 || (letter.size() == 1 && !(letter[0] >= 'A' && letter[0] <= 'Z'))) {
    throw MachineFileError(member_path(where, "letter"), "must be one upper-case letter");
  }
  return letter;
}

// The inventory's own facts of the machine file, as the queries answer them when they work.
struct InventoryFacts {
  std::uint64_t vbs = 0;
  // These two have no array default and would print as null, so read_facts() must assign them even
  // when the machine file says nothing.
  ordered_json running;
  ordered_json available;
  ordered_json disks = ordered_json::array();
  ordered_json partitions = ordered_json::array();
  ordered_json volumes = ordered_json::array();
  ordered_json pagefiles = ordered_json::array();
  bool auto_page_file = true;
  std::vector<Adapter> adapters;
};

// Does not look at which queries fail, so a malformed value throws even if the answer would have
// left it out. The clock is needed only for driver dates given as an age.
InventoryFacts read_facts(const json& machine, Clock& clock) {
  const json& section_hw = section(machine, "hardware");
  const std::string where = "hardware";
  InventoryFacts f;

  const std::string at_guard = member_path(where, "device_guard");
  const json& guard = section(section_hw, "device_guard", where);
  f.vbs = number_at(guard, "vbs", at_guard, 0, 2);
  // The two defaults differ: with nothing in the machine file the running services are the list
  // [0], while the available properties are an empty list.
  f.running = numbers_at(guard, "running", at_guard, ordered_json::array({0}));
  f.available = numbers_at(guard, "available", at_guard, ordered_json::array());

  const json& disk_list = list_section(section_hw, "disks", where);
  for (std::size_t i = 0; i < disk_list.size(); ++i) {
    const std::string at = element_path(member_path(where, "disks"), i);
    const json& d = as_object(disk_list[i], at);
    // A disk's id is its position in the list, as text, and the partitions repeat it. A volume D
    // on the second disk becomes {"letter": "D", "disk": "1"}, and its sizes are found in the
    // volumes list under the same letter.
    const std::string id = std::to_string(i);
    f.disks.push_back({{"id", id},
                       {"name", field_string(d, "name", "", at)},
                       {"media", number_at(d, "media", at, 0, 255)},
                       {"bus", number_at(d, "bus", at, 0, 255)},
                       {"size", bytes_at(d, "size", at)}});
    const json& vols = list_section(d, "volumes", at);
    for (std::size_t j = 0; j < vols.size(); ++j) {
      const std::string vat = element_path(member_path(at, "volumes"), j);
      const json& v = as_object(vols[j], vat);
      const std::string letter = letter_at(v, vat);
      const std::uint64_t size = bytes_at(v, "size", vat);
      const std::uint64_t free = bytes_at(v, "free", vat);
      // This comes before the letter test, so volumes without a letter are checked too. An absent
      // size is 0, so giving "free" without "size" is an error unless it is 0.
      if (free > size) throw MachineFileError(member_path(vat, "free"), "is more than the volume's size");
      if (letter.empty()) continue;  // a partition without a letter is in neither list
      f.partitions.push_back({{"letter", letter}, {"disk", id}});
      f.volumes.push_back({{"letter", letter}, {"free", free}, {"size", size}});
    }
  }

  // Without a list of its own, the PC has the page file Windows manages on the system drive,
  // as large as the memory section says.
  if (const json* given = find_field(section_hw, "page_files"); given != nullptr && !given->is_null()) {
    // An empty list also ends up here and means a PC with no page file at all, whereas null falls
    // through to the memory section.
    const json& list = list_section(section_hw, "page_files", where);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string at = element_path(member_path(where, "page_files"), i);
      const json& p = as_object(list[i], at);
      f.pagefiles.push_back({{"name", field_string(p, "name", "C:\\pagefile.sys", at)},
                             {"size", number_at(p, "size_mb", at, 0, 0x7FFFFFFF)}});
    }
  } else if (const json* size = find_field(section(machine, "memory"), "page_file")) {
    // The division rounds down to whole megabytes: 1610612736 bytes become 1536. Anything under
    // 1048576 bytes becomes 0 and adds no page file.
    const std::uint64_t mb = machine_bytes(*size, "memory.page_file") / (1024 * 1024);
    if (mb > 0) f.pagefiles.push_back({{"name", "C:\\pagefile.sys"}, {"size", mb}});
  }
  f.auto_page_file = field_bool(section_hw, "auto_page_file", true, where);
  f.adapters = adapters(machine, clock);
  return f;
}

}  // namespace

// Called only for the exceptions read_facts() throws; the facts themselves are dropped.
void check_inventory_sections(const json& machine, Clock& clock) { (void)read_facts(machine, clock); }

std::optional<ToolOutput> inventory_script(SimMachine& machine, std::string_view script) {
  for (std::string_view query : kInventoryScriptQueries) {
    // This is an exact, case-sensitive text search. The order of the fragments and any text around
    // them do not matter, but a single changed space inside one gives nullopt, meaning the script
    // is not this one.
    if (script.find(query) == std::string_view::npos) return std::nullopt;
  }
  const SimHardware hw = read_sim_hardware(machine.machine());
  // Read afresh for each answer, so driver dates given as an age follow the clock as it stands
  // now.
  const InventoryFacts facts = read_facts(machine.machine(), machine.clock());

  // No failure test is needed here, because memory_modules_json() already returns an empty list
  // when its query fails.
  const ordered_json memory = memory_modules_json(hw);
  // The slot count comes from a different class than the modules, so either can fail while the
  // other still answers.
  const std::uint32_t slots = hw.fails("Win32_PhysicalMemoryArray") ? 0 : hw.memory_slots;
  const bool guard_ok = !hw.fails("Win32_DeviceGuard");

  ordered_json gpus = ordered_json::array();
  if (!hw.fails("Win32_VideoController")) {
    for (const Adapter& a : facts.adapters) {
      gpus.push_back({{"name", a.name}, {"driver", a.driver}, {"date", a.date}, {"vendor", a.vendor}});
    }
  }
  const bool pagefiles_ok = !hw.fails("Win32_PageFileUsage");
  const bool system_ok = !hw.fails("Win32_ComputerSystem");
  const bool events_ok = !hw.fails("Get-WinEvent");
  // The 30 days and the cap of 200 repeat the AddDays(-30) and -MaxEvents 200 fragments matched
  // above and must change together with them. With 250 recent events the answer is 200. A failing
  // query also gives 0, and only eventsRead tells that apart from a quiet log.
  const auto count = [&](std::string_view provider, std::optional<std::uint32_t> id) {
    return events_ok ? hw.count_events(provider, id, 30, 200) : 0u;
  };

  ordered_json links = ordered_json::array();
  if (!hw.fails("Get-PnpDevice")) {
    // Two queries stand behind the links. If the device query fails the list is empty; if only the
    // property query fails, each adapter is still listed, with both widths 0.
    const bool properties_ok = !hw.fails("Get-PnpDeviceProperty");
    for (const Adapter& a : facts.adapters) {
      links.push_back({{"name", a.name},
                       {"curWidth", properties_ok ? a.width : 0},
                       {"maxWidth", properties_ok ? a.max_width : 0}});
    }
  }

  const ordered_json none = ordered_json::array();
  // ordered_json prints the keys in the order written here. The page file setting, PC type and
  // model all depend on Win32_ComputerSystem, which is why pagefilesRead requires that query as
  // well as the page file one. The trim removes the space left over when maker or model is empty.
  // The firmware value comes from an environment variable in the script, so no failing query
  // blanks it.
  ordered_json out = {
      {"memory", memory},
      {"slots", slots},
      {"vbs", guard_ok ? facts.vbs : 0},
      {"servicesRunning", guard_ok ? facts.running : none},
      {"availableProps", guard_ok ? facts.available : none},
      {"disks", hw.fails("MSFT_PhysicalDisk") ? none : facts.disks},
      {"partitions", hw.fails("MSFT_Partition") ? none : facts.partitions},
      {"volumes", hw.fails("MSFT_Volume") ? none : facts.volumes},
      {"gpus", gpus},
      {"pagefiles", pagefiles_ok ? facts.pagefiles : none},
      {"autoPagefile", system_ok && facts.auto_page_file},
      {"pcType", system_ok ? hw.pc_type : 0},
      {"model", system_ok ? std::string(trim(hw.maker + " " + hw.model)) : ""},
      {"gpuResets", count("Display", 4101)},
      {"wheaErrors", count("Microsoft-Windows-WHEA-Logger", std::nullopt)},
      {"unexpectedShutdowns", count("Microsoft-Windows-Kernel-Power", 41)},
      {"cpuThrottle", count("Microsoft-Windows-Kernel-Processor-Power", 37)},
      {"pcieLinks", links},
      {"firmware", hw.firmware},
      {"pagefilesRead", pagefiles_ok && system_ok},
      {"eventsRead", events_ok},
  };
  // Failing queries show only inside the JSON; the other two fields are the same for every answer.
  return ToolOutput{0, convert_to_json_compress(out) + "\r\n", ""};
}

}  // namespace quorvel::platform::sim
