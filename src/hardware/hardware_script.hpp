#pragma once

// The hardware report's raw facts: a read-only PowerShell script asks Windows for the board,
// BIOS, processor, memory modules, firmware switches and display-driver resets, and prints one
// JSON object that is read into `RawHw`. Nothing here fails: a script that cannot run or whose
// output cannot be read gives the default `RawHw`.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"

namespace quorvel {

// One memory module.
struct RawStick {
  std::uint64_t capacity = 0;    // bytes
  std::int32_t speed = 0;        // rated, MHz
  std::int32_t configured = 0;   // running, MHz
  std::string locator;           // slot label
  std::int32_t type = 0;         // SMBIOS memory type: 26 DDR4, 34 DDR5

  bool operator==(const RawStick&) const = default;
};

struct RawHw {
  std::string boardMaker;
  std::string boardModel;
  std::string biosVersion;
  std::string biosDate;  // "yyyy-MM-dd" or empty
  std::string cpu;
  std::int32_t cores = 0;
  std::int32_t threads = 0;
  bool virtualization = false;
  std::vector<RawStick> memory;
  std::string firmware;        // "UEFI", "Legacy"
  std::int32_t secureBoot = 0; // 1 on, 0 off, -1 not readable
  std::int32_t pcType = 0;     // 2: a laptop
  std::string model;
  std::int32_t gpuResets7d = 0;

  bool operator==(const RawHw&) const = default;
};

// How long the script may run before it counts as failed, the inventory scan's bound: a
// PowerShell that never ends must not leave the BIOS and overclock pages waiting for ever.
inline constexpr std::chrono::milliseconds kHardwareScriptTimeout{std::chrono::seconds(120)};

// The script, as the program keeps it.
[[nodiscard]] std::string_view hardware_script_text();

// Reads the script's output bytes: one object (or an array of the fields in order), white
// space around it, unknown keys skipped, missing keys at their defaults. None for anything
// else: another first byte (a byte-order mark too), a wrong type, a known key twice, malformed
// JSON or text after the value.
[[nodiscard]] std::optional<RawHw> read_raw_hw(std::string_view output);

// Runs the script with the system's Windows PowerShell, waiting at most
// `kHardwareScriptTimeout`; the default `RawHw` when it cannot start, runs out of time or its
// output cannot be read.
[[nodiscard]] RawHw run_hardware_script(platform::Machine& machine);

}  // namespace quorvel
