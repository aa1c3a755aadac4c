#pragma once

// What Windows Management Instrumentation and the System event log know about the simulated
// PC: the machine file's "hardware" section (see machines/README.md), read once per script run.
// The processor's name, its cores and threads, the Secure Boot state and the graphics
// adapters are not repeated there: they come from the registry, "processors" and "gpus", as
// on Windows they come from one source too.
//
// The PowerShell scripts that read these facts (the hardware script here, others later) build
// their answers from this one reading, so two scripts never tell two stories about one PC.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tools.hpp"

namespace quorvel::platform::sim {

class SimMachine;

// One Win32_PhysicalMemory instance.
struct SimMemoryModule {
  std::uint64_t capacity = 0;     // Capacity, bytes
  std::int32_t speed = 0;         // Speed, MHz (rated)
  std::int32_t configured = 0;    // ConfiguredClockSpeed, MHz (running)
  std::string locator;            // DeviceLocator
  std::string bank;               // BankLabel
  std::string maker;              // Manufacturer
  std::string part;               // PartNumber
  std::int32_t type = 0;          // SMBIOSMemoryType: 24 DDR3, 26 DDR4, 34 DDR5
};

// Events of one provider and id in the System log, all logged `age_days` before now.
struct SimEventGroup {
  std::string provider;
  std::uint32_t id = 0;
  std::uint32_t count = 0;
  double age_days = 0;
};

struct SimHardware {
  std::string maker;  // Win32_ComputerSystem Manufacturer
  std::string model;  // Win32_ComputerSystem Model
  std::int32_t pc_type = 1;  // PCSystemType: 1 desktop, 2 mobile
  std::string firmware;      // firmware_type: "UEFI" or "Legacy"
  std::string board_maker;   // Win32_BaseBoard Manufacturer
  std::string board_model;   // Win32_BaseBoard Product
  std::string bios_vendor;   // Win32_BIOS Manufacturer
  std::string bios_version;  // Win32_BIOS SMBIOSBIOSVersion
  std::string bios_date;     // Win32_BIOS ReleaseDate as "yyyy-MM-dd", empty when the BIOS gives none
  bool virtualization = false;  // Win32_Processor VirtualizationFirmwareEnabled
  std::vector<SimMemoryModule> memory;
  std::uint32_t memory_slots = 0;  // Win32_PhysicalMemoryArray MemoryDevices
  std::vector<SimEventGroup> events;
  // Queries that fail on this PC: CIM class names ("Win32_PhysicalMemory") and "Get-WinEvent".
  std::set<std::string> failing;

  [[nodiscard]] bool fails(std::string_view query) const { return failing.contains(std::string(query)); }
  // Events of the provider (and id, when given) logged less than `days` ago, at most `max`.
  [[nodiscard]] std::uint32_t count_events(std::string_view provider, std::optional<std::uint32_t> id, double days,
                                           std::uint32_t max) const;
};

// Reads the section. Throws std::runtime_error naming the key for a value of the wrong kind
// or an unknown query name in "fails".
[[nodiscard]] SimHardware read_sim_hardware(const nlohmann::json& machine);

// The memory modules as both inventory scripts list them from Win32_PhysicalMemory (empty when
// the machine file fails that query).
[[nodiscard]] nlohmann::ordered_json memory_modules_json(const SimHardware& hw);

// The processor as Win32_Processor gives it: its name (the registry's ProcessorNameString),
// physical cores and logical processors.
struct SimProcessor {
  std::string name;
  std::int32_t cores = 0;
  std::int32_t threads = 0;
};
[[nodiscard]] SimProcessor sim_processor(SimMachine& machine);

// What PowerShell's ConvertTo-Json -Compress prints for a value: no white space, the
// characters < > & ' escaped as \u003c \u003e \u0026 \u0027, other text as it is.
[[nodiscard]] std::string convert_to_json_compress(const nlohmann::ordered_json& value);

// The program's hardware-report script: recognised by the queries it makes, answered with the
// one object it prints, built from the PC's facts (failing queries leave their values empty).
[[nodiscard]] std::optional<ToolOutput> hardware_script(SimMachine& machine, std::string_view script);

}  // namespace quorvel::platform::sim
