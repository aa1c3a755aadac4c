/*
 * Answers the program's hardware-report script without running PowerShell. The script's text is
 * first checked for the expected fragments; then the machine file's "hardware" section is read
 * into a SimHardware, processor and Secure Boot facts are added from the simulated registry and
 * the "processors" section, and the result is printed as one line of JSON. A query listed under
 * "fails" does not stop the report: its fields fall back to empty, zero or similar values. Nothing
 * is kept between calls, so each script reads the section again, and a malformed section throws
 * MachineFileError.
 */
#include "platform/sim/sim_hardware.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_values.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The queries a machine file may make fail: the CIM classes and cmdlets the program's
// scripts use.
constexpr std::array<std::string_view, 16> kQueries = {
    "Win32_BaseBoard",      "Win32_BIOS",          "Win32_Processor",       "Win32_ComputerSystem",
    "Win32_PhysicalMemory", "Win32_PhysicalMemoryArray", "Win32_VideoController", "Win32_PageFileUsage",
    "Win32_DeviceGuard",    "MSFT_PhysicalDisk",   "MSFT_Partition",        "MSFT_Volume",
    "Get-WinEvent",         "Get-PnpDevice",       "Get-PnpDeviceProperty", "Get-ItemProperty",
};

// The fragments that make a script the hardware-report script: every query it makes, the
// event filter and the output form. A script that lost one is not answered, so a change to
// the program's script shows up at once.
constexpr std::array<std::string_view, 12> kHardwareScriptQueries = {
    "$ErrorActionPreference = 'SilentlyContinue'",
    "[Console]::OutputEncoding = [Text.Encoding]::UTF8",
    "Get-CimInstance Win32_BaseBoard",
    "Get-CimInstance Win32_BIOS",
    "Get-CimInstance Win32_Processor | Select-Object -First 1",
    "Get-CimInstance Win32_ComputerSystem",
    "Get-CimInstance Win32_PhysicalMemory",
    "HKLM:\\SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State",
    "@{ LogName = 'System'; ProviderName = 'Display'; Id = 4101; StartTime = (Get-Date).AddDays(-7) } -MaxEvents 100 "
    "-ErrorAction Stop",
    "$env:firmware_type",
    "ConvertTo-Json -Depth 4 -Compress",
    "UEFISecureBootEnabled",
};

// A missing key gives an empty text, but a key with another type throws, null included, so a
// mistake in the machine file does not pass as an absent value.
std::string text_of(const json& parent, const char* key, const std::string& where) {
  const auto it = parent.find(key);
  if (it == parent.end()) return "";
  if (!it->is_string()) throw MachineFileError(where + "." + key + " must be a text");
  return it->get<std::string>();
}

// The limit is the largest 32-bit signed value, 2147483647; without the check the cast could turn
// a large number negative. The fallback is returned as given.
std::int32_t int_of(const json& parent, const char* key, std::int32_t fallback, const std::string& where) {
  const auto it = parent.find(key);
  if (it == parent.end()) return fallback;
  const std::uint64_t n = machine_number(*it, where + "." + key);
  if (n > 0x7FFFFFFF) throw MachineFileError(where + "." + key + " is too large");
  return static_cast<std::int32_t>(n);
}

// A registry value as PowerShell's Get-ItemProperty hands it over; none when absent.
std::optional<RegistryValue> registry_value(SimMachine& machine, std::string_view path, std::string_view name) {
  auto key = machine.registry().open_key(RegistryHive::HKEY_LOCAL_MACHINE, path, reg::KEY_READ);
  if (!key) return std::nullopt;
  // A missing value ends like a missing key or a failed open: the caller sees only that there is
  // none.
  auto value = (*key)->query_value(name);
  if (!value) return std::nullopt;
  return *value;
}

// Registry texts are UTF-16LE bytes that usually include their terminating NUL, so trailing NULs
// are removed after conversion; otherwise they would show up in the JSON. Types other than REG_SZ
// and REG_EXPAND_SZ give an empty text, and an expandable text is not expanded.
std::string registry_text(const RegistryValue& value) {
  if (value.type != reg::REG_SZ && value.type != reg::REG_EXPAND_SZ) return "";
  std::string text = utf16le_bytes_to_utf8_lossy(
      std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::string trimmed(std::string_view text) { return std::string(trim(text)); }

}  // namespace

// A group counts as a whole, at its one age. The total is summed in 64 bits and then cut to the
// maximum, so it cannot wrap first: groups of 60 and 70 events with a maximum of 100 give 100.
std::uint32_t SimHardware::count_events(std::string_view provider, std::optional<std::uint32_t> id, double days,
                                        std::uint32_t max) const {
  std::uint64_t total = 0;
  for (const SimEventGroup& g : events) {
    // Without an id, all ids of the provider count. The age limit is exclusive: with 7 days, a
    // group aged 6.9 counts and one aged exactly 7 does not.
    if (g.provider != provider || (id && g.id != *id) || g.age_days >= days) continue;
    total += g.count;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, max));
}

ordered_json memory_modules_json(const SimHardware& hw) {
  ordered_json memory = ordered_json::array();
  // A failed query gives an empty array, just as a PC without listed modules does.
  if (hw.fails("Win32_PhysicalMemory")) return memory;
  for (const SimMemoryModule& m : hw.memory) {
    // Each inner pair starts with a text, so the JSON library builds an object from the list; the
    // ordered type keeps the keys in this order.
    memory.push_back({{"capacity", m.capacity},
                      {"speed", m.speed},
                      {"configured", m.configured},
                      {"locator", m.locator},
                      {"bank", m.bank},
                      {"maker", trimmed(m.maker)},
                      {"part", trimmed(m.part)},
                      {"type", m.type}});
  }
  return memory;
}

// Builds the record from the machine file and throws at the first entry that does not fit. Most
// keys are optional, and several defaults depend on values read earlier, so the order of the steps
// matters.
SimHardware read_sim_hardware(const json& machine) {
  const json& hw = section(machine, "hardware");
  const std::string where = "hardware";
  SimHardware out;
  out.maker = text_of(hw, "maker", where);
  out.model = text_of(hw, "model", where);
  // A battery section that is present and not null changes the default PC type from 1 to 2; a
  // "pc_type" in the file wins over both.
  const bool has_battery = machine.contains("battery") && !machine["battery"].is_null();
  out.pc_type = int_of(hw, "pc_type", has_battery ? 2 : 1, where);
  // Only a missing key means UEFI; an empty text in the file stays empty.
  out.firmware = hw.contains("firmware") ? text_of(hw, "firmware", where) : "UEFI";
  const json& board = section(hw, "board");
  out.board_maker = text_of(board, "maker", where + ".board");
  out.board_model = text_of(board, "model", where + ".board");
  const json& bios = section(hw, "bios");
  out.bios_vendor = text_of(bios, "vendor", where + ".bios");
  out.bios_version = text_of(bios, "version", where + ".bios");
  out.bios_date = text_of(bios, "date", where + ".bios");
  if (hw.contains("virtualization")) {
    if (!hw["virtualization"].is_boolean()) throw MachineFileError("hardware.virtualization must be true or false");
    out.virtualization = hw["virtualization"].get<bool>();
  }
  const json& memory = list_section(hw, "memory");
  for (std::size_t i = 0; i < memory.size(); ++i) {
    const std::string at = where + ".memory[" + std::to_string(i) + "]";
    const json& m = memory[i];
    if (!m.is_object()) throw MachineFileError(at + " must be an object");
    SimMemoryModule module;
    module.capacity = m.contains("capacity") ? machine_bytes(m["capacity"], at + ".capacity") : 0;
    module.speed = int_of(m, "speed", 0, at);
    // Falls back to the speed just read: a module with speed 3200 and no configured speed reports
    // 3200 for both.
    module.configured = int_of(m, "configured", module.speed, at);
    module.locator = text_of(m, "locator", at);
    module.bank = text_of(m, "bank", at);
    module.maker = text_of(m, "maker", at);
    module.part = text_of(m, "part", at);
    module.type = int_of(m, "type", 0, at);
    out.memory.push_back(std::move(module));
  }
  // The default is the number of modules but at least 2: one module gives 2 slots, four give 4. It
  // must follow the loop that fills the list.
  out.memory_slots = static_cast<std::uint32_t>(
      int_of(hw, "slots", static_cast<std::int32_t>(std::max<std::size_t>(out.memory.size(), 2)), where));
  const json& events = list_section(hw, "events");
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string at = where + ".events[" + std::to_string(i) + "]";
    const json& e = events[i];
    // The provider is the one required key. An event with nothing else has id 0, count 1 and age
    // 0, so it is one event from just now.
    if (!e.is_object() || !e.contains("provider")) throw MachineFileError(at + " must name its provider");
    SimEventGroup group;
    group.provider = text_of(e, "provider", at);
    group.id = static_cast<std::uint32_t>(int_of(e, "id", 0, at));
    group.count = static_cast<std::uint32_t>(int_of(e, "count", 1, at));
    // Read as a double and not through int_of, because part of a day is allowed, such as 0.5.
    const auto age = e.find("age_days");
    if (age != e.end() && !age->is_number()) throw MachineFileError(at + ".age_days must be a number");
    group.age_days = age != e.end() ? age->get<double>() : 0.0;
    out.events.push_back(std::move(group));
  }
  for (const json& q : list_section(hw, "fails")) {
    // An entry that is not a text becomes an empty name, which is not in the list, so it is
    // rejected by the same check as a misspelled query.
    const std::string name = q.is_string() ? q.get<std::string>() : "";
    if (std::find(kQueries.begin(), kQueries.end(), name) == kQueries.end()) {
      throw MachineFileError("hardware.fails names an unknown query " + q.dump());
    }
    out.failing.insert(name);
  }
  return out;
}

// The name comes from the simulated registry and the counts from the machine file. If the registry
// value is missing, the name keeps its default.
SimProcessor sim_processor(SimMachine& machine) {
  SimProcessor out;
  if (auto value = registry_value(machine, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString")) {
    out.name = registry_text(*value);
  }
  const json& cpu = section(machine.machine(), "processors");
  out.threads = static_cast<std::int32_t>(machine_number(cpu.value("logical", json(4)), "processors.logical"));
  // Must come after the threads are set: 8 logical processors without a "cores" value give 8
  // cores, and an empty section gives 4 of each.
  out.cores = static_cast<std::int32_t>(machine_number(cpu.value("cores", json(out.threads)), "processors.cores"));
  return out;
}

std::string convert_to_json_compress(const ordered_json& value) {
  // Without an indent argument the output is a single line with no added spaces. A text that is
  // not valid UTF-8 makes this call throw.
  const std::string plain = value.dump();
  std::string out;
  out.reserve(plain.size());
  // Outside strings none of the four characters can stand, so escaping them everywhere only
  // touches text.
  for (char c : plain) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      case '\'': out += "\\u0027"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::optional<ToolOutput> hardware_script(SimMachine& machine, std::string_view script) {
  for (std::string_view query : kHardwareScriptQueries) {
    // The fragments may stand in any order. One missing fragment gives no answer at all, before
    // the machine file is read.
    if (script.find(query) == std::string_view::npos) return std::nullopt;
  }
  const SimHardware hw = read_sim_hardware(machine.machine());
  const bool board_ok = !hw.fails("Win32_BaseBoard");
  const bool bios_ok = !hw.fails("Win32_BIOS");
  const bool cpu_ok = !hw.fails("Win32_Processor");
  const bool system_ok = !hw.fails("Win32_ComputerSystem");
  // With the query failing, the registry is not touched and the default record stands in for the
  // processor.
  const SimProcessor cpu = cpu_ok ? sim_processor(machine) : SimProcessor{};

  const ordered_json memory = memory_modules_json(hw);

  // Stays -1 when the query fails, the value is missing, its type is not REG_DWORD or it has fewer
  // than 4 bytes. This keeps "not known" apart from a stored 0, which means off.
  std::int32_t secure_boot = -1;
  if (!hw.fails("Get-ItemProperty")) {
    if (auto value = registry_value(machine, "SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State", "UEFISecureBootEnabled");
        value && value->type == reg::REG_DWORD && value->data.size() >= 4) {
      std::uint32_t dword = 0;
      // Copied byte by byte because the data need not be aligned for a 32-bit read; the size check
      // above makes sure that 4 bytes are there.
      std::memcpy(&dword, value->data.data(), 4);
      secure_boot = static_cast<std::int32_t>(dword);
    }
  }
  // Repeats the script's own event filter, so the two must change together. With 250 matching
  // events the report says 100, the script's maximum.
  const std::uint32_t resets = hw.fails("Get-WinEvent") ? 0 : hw.count_events("Display", 4101, 7, 100);

  // Fields of a failed query keep their key, so the reader finds the same shape each time. Maker
  // and model are joined before trimming, so if one is empty no stray space is left: "" and "X15"
  // give "X15".
  ordered_json out = {
      {"boardMaker", board_ok ? trimmed(hw.board_maker) : ""},
      {"boardModel", board_ok ? trimmed(hw.board_model) : ""},
      {"biosVendor", bios_ok ? trimmed(hw.bios_vendor) : ""},
      {"biosVersion", bios_ok ? trimmed(hw.bios_version) : ""},
      {"biosDate", bios_ok ? hw.bios_date : ""},
      {"cpu", trimmed(cpu.name)},
      {"cores", cpu.cores},
      {"threads", cpu.threads},
      {"virtualization", cpu_ok && hw.virtualization},
      {"memory", memory},
      {"firmware", hw.firmware},
      {"secureBoot", secure_boot},
      {"pcType", system_ok ? hw.pc_type : 0},
      {"model", system_ok ? trimmed(hw.maker + " " + hw.model) : ""},
      {"gpuResets7d", resets},
  };
  // The leading 0 stays the same when queries fail, since the script silences errors and a failure
  // shows only in the fields. The line ends in CRLF, as console output does on Windows.
  return ToolOutput{0, convert_to_json_compress(out) + "\r\n", ""};
}

}  // namespace quorvel::platform::sim
