/*
 * Runs one PowerShell script and turns its JSON into a `RawScan`. `run_pc_scan` sends `kScript` to
 * the tool runner and passes the captured output to `read_raw_scan`, which uses `read_scan`; that
 * one calls a small reader for each kind of record. The script's key names and the names in the
 * readers are one contract: a key renamed on one side only is skipped, and its field quietly keeps
 * its default. `disk_of_letter` works on the finished scan, joining a drive letter to a disk
 * through the partition list.
 */
#include "diagnostics/inventory_scan.hpp"

#include <algorithm>

#include "common/json.hpp"
#include "common/text.hpp"
#include "lib/system_tool.hpp"

namespace quorvel {
namespace {

// Read-only and needing no rights. Every query that fails leaves its key empty or zero (errors
// are silenced); the two "Read" keys say whether the page files and the event log could be
// read, since an empty answer there would otherwise look like a fact.
constexpr std::string_view kScript = R"PS(# Inventário do check-up do Quorvel: só leitura, sem pedir administrador.
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$memory = @(Get-CimInstance Win32_PhysicalMemory | ForEach-Object {
  [ordered]@{
    capacity = [uint64]$_.Capacity
    speed = [int]$_.Speed
    configured = [int]$_.ConfiguredClockSpeed
    locator = [string]$_.DeviceLocator
    bank = [string]$_.BankLabel
    maker = "$($_.Manufacturer)".Trim()
    part = "$($_.PartNumber)".Trim()
    type = [int]$_.SMBIOSMemoryType
  }
})
$slots = [int](Get-CimInstance Win32_PhysicalMemoryArray | Measure-Object -Property MemoryDevices -Sum).Sum
$guard = Get-CimInstance -Namespace 'root\Microsoft\Windows\DeviceGuard' -ClassName Win32_DeviceGuard
$storage = 'root\Microsoft\Windows\Storage'
$disks = @(Get-CimInstance -Namespace $storage -ClassName MSFT_PhysicalDisk | ForEach-Object {
  [ordered]@{
    id = [string]$_.DeviceId
    name = [string]$_.FriendlyName
    media = [int]$_.MediaType
    bus = [int]$_.BusType
    size = [uint64]$_.Size
  }
})
$partitions = @(Get-CimInstance -Namespace $storage -ClassName MSFT_Partition | Where-Object { [int]$_.DriveLetter -gt 0 } | ForEach-Object {
  [ordered]@{ letter = [string][char]$_.DriveLetter; disk = [string]$_.DiskNumber }
})
$volumes = @(Get-CimInstance -Namespace $storage -ClassName MSFT_Volume | Where-Object { [int]$_.DriveLetter -gt 0 } | ForEach-Object {
  [ordered]@{ letter = [string][char]$_.DriveLetter; free = [uint64]$_.SizeRemaining; size = [uint64]$_.Size }
})
$gpus = @(Get-CimInstance Win32_VideoController | ForEach-Object {
  $date = ''
  if ($_.DriverDate) { $date = $_.DriverDate.ToString('yyyy-MM-dd') }
  [ordered]@{ name = [string]$_.Name; driver = [string]$_.DriverVersion; date = $date; vendor = [string]$_.AdapterCompatibility }
})
$pagefileErrors = $null
$pagefiles = @(Get-CimInstance Win32_PageFileUsage -ErrorVariable pagefileErrors | ForEach-Object {
  [ordered]@{ name = [string]$_.Name; size = [int]$_.AllocatedBaseSize }
})
$system = Get-CimInstance Win32_ComputerSystem
$pagefilesRead = ($null -ne $system) -and ($pagefileErrors.Count -eq 0)
# Nenhum evento também é um erro do Get-WinEvent; só os outros erros deixam o log sem leitura.
$eventsRead = $true
function Count-Events($filter) {
  $filter['LogName'] = 'System'
  $filter['StartTime'] = (Get-Date).AddDays(-30)
  try {
    @(Get-WinEvent -FilterHashtable $filter -MaxEvents 200 -ErrorAction Stop).Count
  } catch {
    if ($_.FullyQualifiedErrorId -notlike 'NoMatchingEventsFound*') { $script:eventsRead = $false }
    0
  }
}
$gpuResets = Count-Events @{ ProviderName = 'Display'; Id = 4101 }
$wheaErrors = Count-Events @{ ProviderName = 'Microsoft-Windows-WHEA-Logger' }
$unexpectedShutdowns = Count-Events @{ ProviderName = 'Microsoft-Windows-Kernel-Power'; Id = 41 }
$cpuThrottle = Count-Events @{ ProviderName = 'Microsoft-Windows-Kernel-Processor-Power'; Id = 37 }
$links = @(Get-PnpDevice -Class Display -PresentOnly | ForEach-Object {
  $widths = @{}
  Get-PnpDeviceProperty -InstanceId $_.InstanceId -KeyName 'DEVPKEY_PciDevice_CurrentLinkWidth', 'DEVPKEY_PciDevice_MaxLinkWidth' | ForEach-Object { $widths[$_.KeyName] = $_.Data }
  [ordered]@{
    name = [string]$_.FriendlyName
    curWidth = [int]$widths['DEVPKEY_PciDevice_CurrentLinkWidth']
    maxWidth = [int]$widths['DEVPKEY_PciDevice_MaxLinkWidth']
  }
})
[ordered]@{
  memory = $memory
  slots = $slots
  vbs = [int]$guard.VirtualizationBasedSecurityStatus
  servicesRunning = @($guard.SecurityServicesRunning | ForEach-Object { [int]$_ })
  availableProps = @($guard.AvailableSecurityProperties | ForEach-Object { [int]$_ })
  disks = $disks
  partitions = $partitions
  volumes = $volumes
  gpus = $gpus
  pagefiles = $pagefiles
  autoPagefile = [bool]$system.AutomaticManagedPagefile
  pcType = [int]$system.PCSystemType
  model = "$($system.Manufacturer) $($system.Model)".Trim()
  gpuResets = [int]$gpuResets
  wheaErrors = [int]$wheaErrors
  unexpectedShutdowns = [int]$unexpectedShutdowns
  cpuThrottle = [int]$cpuThrottle
  pcieLinks = $links
  firmware = "$env:firmware_type"
  pagefilesRead = [bool]$pagefilesRead
  eventsRead = [bool]$eventsRead
} | ConvertTo-Json -Depth 4 -Compress
)PS";

// Lets each record below be an object or an array. In the array form the position replaces the
// key, so the order of the `optional` calls in a reader is part of its format.
constexpr auto kForm = RecordReader::Form::object_or_array;

// The script also prints `bank`, `maker` and `part`, which are passed over as unknown keys. A
// module that reports no speed arrives as 0, because PowerShell casts null to 0, so 0 means
// unknown rather than a real clock.
RawMemory read_memory(const Json& value) {
  RecordReader r(value, kForm);
  RawMemory m;
  r.optional("capacity", m.capacity, read_u64);
  r.optional("speed", m.speed, read_u32);
  r.optional("configured", m.configured, read_u32);
  r.optional("locator", m.locator, read_string);
  r.optional("type", m.type, read_u32);
  r.finish();
  return m;
}

// `id` stays text because partitions refer to it by text: `disk_of_letter` compares the two
// strings exactly, so disk number 1 must be written "1" on both sides.
RawDisk read_disk(const Json& value) {
  RecordReader r(value, kForm);
  RawDisk d;
  r.optional("id", d.id, read_string);
  r.optional("name", d.name, read_string);
  r.optional("media", d.media, read_u32);
  r.optional("bus", d.bus, read_u32);
  r.finish();
  return d;
}

RawPartition read_partition(const Json& value) {
  RecordReader r(value, kForm);
  RawPartition p;
  r.optional("letter", p.letter, read_string);
  r.optional("disk", p.disk, read_string);
  r.finish();
  return p;
}

RawVolume read_volume(const Json& value) {
  RecordReader r(value, kForm);
  RawVolume v;
  r.optional("letter", v.letter, read_string);
  r.optional("free", v.free, read_u64);
  r.optional("size", v.size, read_u64);
  r.finish();
  return v;
}

RawGpu read_gpu(const Json& value) {
  RecordReader r(value, kForm);
  RawGpu g;
  r.optional("name", g.name, read_string);
  r.optional("date", g.date, read_string);
  r.optional("vendor", g.vendor, read_string);
  r.finish();
  return g;
}

RawPagefile read_pagefile(const Json& value) {
  RecordReader r(value, kForm);
  RawPagefile p;
  r.optional("name", p.name, read_string);
  r.finish();
  return p;
}

// A device without the link properties leaves null in the script's hashtable, which is cast to 0.
// A width of 0 must therefore be ruled out before the two are compared: 0 of 16 lanes is not a
// narrowed link.
RawLink read_link(const Json& value) {
  RecordReader r(value, kForm);
  RawLink l;
  r.optional("name", l.name, read_string);
  r.optional("curWidth", l.curWidth, read_u32);
  r.optional("maxWidth", l.maxWidth, read_u32);
  r.finish();
  return l;
}

// Makes a reader of lists from a reader of one element. `read` is captured by value, so the
// returned lambda stays usable after this call ends. The script wraps its lists in `@( )`, so a
// single disk or module still arrives as an array of one.
template <class Read>
auto list_of(Read read) {
  return [read](const Json& v) { return read_list(v, read); };
}

// A value of the wrong type in one nested record discards the whole scan, not only that record.
// The script's `vbs` is printed but not read here.
RawScan read_scan(const Json& value) {
  RecordReader r(value, kForm);
  RawScan s;
  r.optional("memory", s.memory, list_of(read_memory));
  r.optional("slots", s.slots, read_u32);
  r.optional("servicesRunning", s.servicesRunning, list_of(read_u32));
  r.optional("availableProps", s.availableProps, list_of(read_u32));
  r.optional("disks", s.disks, list_of(read_disk));
  r.optional("partitions", s.partitions, list_of(read_partition));
  r.optional("volumes", s.volumes, list_of(read_volume));
  r.optional("gpus", s.gpus, list_of(read_gpu));
  r.optional("pagefiles", s.pagefiles, list_of(read_pagefile));
  r.optional("autoPagefile", s.autoPagefile, read_bool);
  r.optional("pcType", s.pcType, read_u32);
  r.optional("model", s.model, read_string);
  // The script stops each search at 200 events, so these four counts run from 0 to 200, and 200
  // means 200 or more. A search that fails also gives 0, which only `eventsRead` tells apart from
  // a quiet month.
  r.optional("gpuResets", s.gpuResets, read_u32);
  r.optional("wheaErrors", s.wheaErrors, read_u32);
  r.optional("unexpectedShutdowns", s.unexpectedShutdowns, read_u32);
  r.optional("cpuThrottle", s.cpuThrottle, read_u32);
  r.optional("pcieLinks", s.pcieLinks, list_of(read_link));
  r.optional("firmware", s.firmware, read_string);
  r.optional("pagefilesRead", s.pagefilesRead, read_bool);
  r.optional("eventsRead", s.eventsRead, read_bool);
  r.finish();
  return s;
}

}  // namespace

// Two linear searches, letter to partition, then disk number to disk. With a partition {"C", "1"}
// and a disk of id "1", the letter "c" gives that disk. The result points into `scan.disks`, so it
// is valid only while the scan lives and that vector is not changed.
const RawDisk* disk_of_letter(const RawScan& scan, std::string_view letter) {
  const auto partition = std::find_if(scan.partitions.begin(), scan.partitions.end(),
                                      [&](const RawPartition& p) { return equals_ignore_ascii_case(p.letter, letter); });
  if (partition == scan.partitions.end()) return nullptr;
  // The first partition decides: if its disk is not listed, a later one with the same letter is
  // not tried.
  const auto disk = std::find_if(scan.disks.begin(), scan.disks.end(),
                                 [&](const RawDisk& d) { return d.id == partition->disk; });
  return disk == scan.disks.end() ? nullptr : &*disk;
}

std::string_view pc_scan_script_text() { return kScript; }

std::optional<RawScan> read_raw_scan(std::string_view output) { return read_strict(output, read_scan); }

RawScan run_pc_scan(platform::Machine& machine) {
  const auto ran = machine.tools().run_with_timeout(powershell_script_command(machine.env(), kScript), kPcScanTimeout);
  // No value here means the tool did not start or ran out of time. The empty scan has
  // `pagefilesRead` and `eventsRead` false, so its empty page-file list and zero event counts read
  // as unknown.
  if (!ran) return {};
  return read_raw_scan(ran->out).value_or(RawScan{});
}

}  // namespace quorvel
