#pragma once

// The hardware report behind the BIOS and overclock advisors: board, BIOS, processor, memory
// modules, graphics adapters and firmware switches, each already turned into a verdict the
// page can show. Computed afresh on every request from the hardware script's facts and a few
// live probes of the graphics adapters; nothing is cached, nothing needs administrator rights
// and nothing fails: what cannot be read falls back to the rules' "unknown" answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "hardware/gpu_probe.hpp"
#include "hardware/hardware_script.hpp"
#include "platform/machine.hpp"

namespace quorvel {

struct MemoryStick {
  std::uint32_t sizeGb = 0;  // whole GiB, rounded down
  std::uint32_t ratedMhz = 0;
  std::uint32_t runningMhz = 0;
  std::string slot;

  bool operator==(const MemoryStick&) const = default;
};

struct HardwareGpu {
  std::string name;
  std::string vendor;  // "NVIDIA", "AMD", "Intel" or "Outro"
  std::uint32_t vramGb = 0;

  bool operator==(const HardwareGpu&) const = default;
};

struct HardwareReport {
  std::string boardMaker;
  std::string boardModel;
  std::string boardBrand;              // "asus", "msi", "gigabyte", "asrock", "oem", "outro"
  std::optional<std::string> chipset;  // "B550"
  std::string biosVersion;
  std::string biosDate;
  std::optional<float> biosAgeYears;
  std::string cpu;
  std::string cpuVendor;  // "amd", "intel"
  std::optional<std::uint32_t> cpuGen;
  bool cpuUnlocked = false;
  std::uint32_t cores = 0;
  std::uint32_t threads = 0;
  bool isLaptop = false;
  std::string model;
  std::vector<MemoryStick> sticks;
  std::uint32_t ramTotalGb = 0;
  std::string ramKind;     // "DDR4", "DDR5", ""
  std::string ramChannel;  // "single", "dual", "mixed", "unknown"
  std::string xmp;         // "locked", "na", "off", "check", "on"
  std::optional<std::string> xmpLockedReason;
  std::string rebar;  // "on", "off", "unknown", "unsupported"
  std::string firmware;
  std::string secureBoot;  // "on", "off", "unknown"
  bool virtualization = false;
  std::vector<HardwareGpu> gpus;
  std::uint32_t gpuResets7d = 0;

  bool operator==(const HardwareReport&) const = default;
};

[[nodiscard]] Json to_json(const MemoryStick& stick);
[[nodiscard]] Json to_json(const HardwareGpu& gpu);
[[nodiscard]] Json to_json(const HardwareReport& report);

// ---- The derivations, each a pure function of the facts ------------------------------------

// From the board maker (any case); a laptop whose maker names no board brand is "oem".
[[nodiscard]] std::string board_brand(std::string_view board_maker, bool laptop);

// The first run of ASCII letters and digits in the board model shaped like a chipset name (A,
// B, H, Q, W, X or Z and three digits): its first four characters, upper-cased.
[[nodiscard]] std::optional<std::string> chipset_of(std::string_view board_model);

struct CpuIdentity {
  std::string vendor;  // "amd" or "intel"
  std::optional<std::uint32_t> gen;
  bool unlocked = false;

  bool operator==(const CpuIdentity&) const = default;
};
[[nodiscard]] CpuIdentity cpu_identity(std::string_view cpu_name);

// Years since the BIOS's month ("yyyy-MM-dd"; the day is not used) at `now_seconds` since
// 1970, never negative; none for a date whose year and month are not numbers.
[[nodiscard]] std::optional<float> bios_age_years(std::string_view bios_date, std::int64_t now_seconds);

[[nodiscard]] std::string ram_kind(const std::vector<RawStick>& memory);
[[nodiscard]] std::string ram_channel(const std::vector<RawStick>& memory);

struct XmpVerdict {
  std::string xmp;
  std::optional<std::string> reason;  // only with "locked"

  bool operator==(const XmpVerdict&) const = default;
};
[[nodiscard]] XmpVerdict xmp_verdict(const RawHw& hw, std::string_view cpu_name, const CpuIdentity& cpu,
                                     const std::optional<std::string>& chipset);

// The Resizable BAR verdict of the first of the adapters with at least 512 MiB; asks nvidia-smi
// or Direct3D 12 only for a card that can have it.
[[nodiscard]] std::string rebar_verdict(platform::Machine& machine, const std::vector<GpuInfo>& adapters);

// The adapters with at least 512 MiB of dedicated memory, in DXGI's order.
[[nodiscard]] std::vector<GpuInfo> hardware_gpus(const std::vector<GpuInfo>& adapters);

// ---- The report ------------------------------------------------------------------------------

// Every field from the facts, the adapters probed once, the age at the machine's clock.
[[nodiscard]] HardwareReport derive_hardware_report(platform::Machine& machine, const RawHw& hw);

// get_hardware's body: runs the script (blocking while PowerShell runs, at most its time-out) and derives.
[[nodiscard]] HardwareReport scan_hardware(platform::Machine& machine);

}  // namespace quorvel
