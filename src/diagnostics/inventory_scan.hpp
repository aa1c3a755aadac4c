#pragma once

// The check-up's inventory: one read-only PowerShell script asks CIM, the System event log and
// Plug and Play for the memory modules, Device Guard, the disks with their lettered partitions
// and volumes, the video controllers, the page files, the kind of PC, four alarming event
// counts of the last 30 days, the PCIe links of the display adapters and the firmware type,
// and prints one JSON object, read here into `RawScan`. Nothing here fails: a script that
// cannot start, runs too long or prints anything unreadable gives the empty `RawScan`.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"

namespace quorvel {

// One installed memory module (Win32_PhysicalMemory).
struct RawMemory {
  std::uint64_t capacity = 0;    // bytes
  std::uint32_t speed = 0;       // rated, MHz
  std::uint32_t configured = 0;  // running, MHz
  std::string locator;           // slot label, often naming the channel
  std::uint32_t type = 0;        // SMBIOS memory type: 26 DDR4, 34 DDR5

  bool operator==(const RawMemory&) const = default;
};

// One physical disk (MSFT_PhysicalDisk).
struct RawDisk {
  std::string id;           // DeviceId: the disk number as text
  std::string name;         // FriendlyName
  std::uint32_t media = 0;  // 3 hard disk, 4 solid-state disk, 0 unspecified
  std::uint32_t bus = 0;    // 17 NVMe

  bool operator==(const RawDisk&) const = default;
};

// One partition with a drive letter (MSFT_Partition).
struct RawPartition {
  std::string letter;  // one character
  std::string disk;    // DiskNumber as text: the `id` of its RawDisk

  bool operator==(const RawPartition&) const = default;
};

// One volume with a drive letter (MSFT_Volume).
struct RawVolume {
  std::string letter;
  std::uint64_t free = 0;  // bytes
  std::uint64_t size = 0;  // bytes

  bool operator==(const RawVolume&) const = default;
};

// One video controller (Win32_VideoController).
struct RawGpu {
  std::string name;
  std::string date;    // the driver's date "yyyy-MM-dd", empty when Windows has none
  std::string vendor;  // AdapterCompatibility: the installed driver's provider

  bool operator==(const RawGpu&) const = default;
};

// One page file in use (Win32_PageFileUsage).
struct RawPagefile {
  std::string name;

  bool operator==(const RawPagefile&) const = default;
};

// The PCIe link of one present display device.
struct RawLink {
  std::string name;
  std::uint32_t curWidth = 0;  // lanes in use, 0 when the device reports none
  std::uint32_t maxWidth = 0;  // lanes it can use, 0 when the device reports none

  bool operator==(const RawLink&) const = default;
};

struct RawScan {
  std::vector<RawMemory> memory;
  std::uint32_t slots = 0;                     // memory slots over all memory arrays
  std::vector<std::uint32_t> servicesRunning;  // Device Guard: 2 is memory integrity
  std::vector<std::uint32_t> availableProps;   // Device Guard: 7 is mode-based execution control
  std::vector<RawDisk> disks;
  std::vector<RawPartition> partitions;
  std::vector<RawVolume> volumes;
  std::vector<RawGpu> gpus;
  std::vector<RawPagefile> pagefiles;
  bool autoPagefile = false;
  std::uint32_t pcType = 0;  // PCSystemType: 2 mobile; 0 also when it could not be read
  std::string model;         // maker and model, joined by a blank
  std::uint32_t gpuResets = 0;
  std::uint32_t wheaErrors = 0;
  std::uint32_t unexpectedShutdowns = 0;
  std::uint32_t cpuThrottle = 0;
  std::vector<RawLink> pcieLinks;
  std::string firmware;  // "UEFI", "Legacy"
  // Whether the page-file list and Win32_ComputerSystem were read (an empty list then means no
  // page file), and whether the System log could be searched (zero counts then mean no event).
  // Without them those facts are unknown, not zero.
  bool pagefilesRead = false;
  bool eventsRead = false;

  bool operator==(const RawScan&) const = default;
};

// The disk of the first partition with this drive letter (ASCII case ignored): the first disk
// whose id is that partition's disk number. None when the scan knows no such partition or disk.
[[nodiscard]] const RawDisk* disk_of_letter(const RawScan& scan, std::string_view letter);

// How long the script may run before it counts as failed: a PowerShell that never ends must not
// hold the check-up (and the warm-up gate with it) for ever.
inline constexpr std::chrono::milliseconds kPcScanTimeout{std::chrono::seconds(120)};

// The script, as the program keeps it.
[[nodiscard]] std::string_view pc_scan_script_text();

// Reads the script's output bytes: one object (or an array of the fields in order), JSON white
// space around it, keys matched exactly, unknown keys skipped, missing keys at their defaults.
// None for anything else: another first byte (a byte-order mark too), a value of the wrong type
// or out of range anywhere, a known key twice in one object, invalid UTF-8, text after the value.
[[nodiscard]] std::optional<RawScan> read_raw_scan(std::string_view output);

// Runs the script with the system's Windows PowerShell, waiting at most `kPcScanTimeout`; the
// empty `RawScan` when it cannot start, runs out of time or its output cannot be read. The exit
// code and standard error are not looked at.
[[nodiscard]] RawScan run_pc_scan(platform::Machine& machine);

}  // namespace quorvel
