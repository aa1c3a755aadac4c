/*
 * Collects the machine's facts in one PowerShell run and reads them back from its JSON output.
 * run_hardware_script starts the script and passes what it printed to read_raw_hw, which rebuilds
 * a RawHw field by field. The key names are the contract between the script and the readers, so a
 * key renamed on one side must be renamed on the other. A value Windows does not give becomes 0,
 * false or empty text in the script, except secureBoot, which keeps -1. A run or a parse that
 * fails gives a RawHw with its default values.
 */
#include "hardware/hardware_script.hpp"

#include "common/json.hpp"
#include "lib/system_tool.hpp"

namespace quorvel {
namespace {

// Read-only and needing no rights. Every query that fails leaves its value empty (errors are
// silenced); the event count alone is caught, since no matching event is an error too.
constexpr std::string_view kScript = R"PS($ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$board = Get-CimInstance Win32_BaseBoard
$bios = Get-CimInstance Win32_BIOS
$cpu = Get-CimInstance Win32_Processor | Select-Object -First 1
$system = Get-CimInstance Win32_ComputerSystem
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
$secureBoot = -1
$state = Get-ItemProperty -Path 'HKLM:\SYSTEM\CurrentControlSet\Control\SecureBoot\State' -Name UEFISecureBootEnabled
if ($null -ne $state) { $secureBoot = [int]$state.UEFISecureBootEnabled }
$resets = 0
try {
  $resets = @(Get-WinEvent -FilterHashtable @{ LogName = 'System'; ProviderName = 'Display'; Id = 4101; StartTime = (Get-Date).AddDays(-7) } -MaxEvents 100 -ErrorAction Stop).Count
} catch {
  $resets = 0
}
$biosDate = ''
if ($bios.ReleaseDate) { $biosDate = $bios.ReleaseDate.ToString('yyyy-MM-dd') }
[ordered]@{
  boardMaker = "$($board.Manufacturer)".Trim()
  boardModel = "$($board.Product)".Trim()
  biosVendor = "$($bios.Manufacturer)".Trim()
  biosVersion = "$($bios.SMBIOSBIOSVersion)".Trim()
  biosDate = $biosDate
  cpu = "$($cpu.Name)".Trim()
  cores = [int]$cpu.NumberOfCores
  threads = [int]$cpu.NumberOfLogicalProcessors
  virtualization = [bool]$cpu.VirtualizationFirmwareEnabled
  memory = $memory
  firmware = "$env:firmware_type"
  secureBoot = $secureBoot
  pcType = [int]$system.PCSystemType
  model = "$($system.Manufacturer) $($system.Model)".Trim()
  gpuResets7d = $resets
} | ConvertTo-Json -Depth 4 -Compress
)PS";

// The script casts a missing speed to 0 before it gets here, and xmp_verdict relies on that 0 in
// configured to mean unknown.
RawStick read_stick(const Json& value) {
  RecordReader r(value, RecordReader::Form::object_or_array);
  RawStick s;
  r.optional("capacity", s.capacity, read_u64);
  r.optional("speed", s.speed, read_i32);
  r.optional("configured", s.configured, read_i32);
  r.optional("locator", s.locator, read_string);
  r.optional("type", s.type, read_i32);
  r.finish();
  return s;
}

RawHw read_hw(const Json& value) {
  RecordReader r(value, RecordReader::Form::object_or_array);
  RawHw hw;
  r.optional("boardMaker", hw.boardMaker, read_string);
  r.optional("boardModel", hw.boardModel, read_string);
  r.optional("biosVersion", hw.biosVersion, read_string);
  r.optional("biosDate", hw.biosDate, read_string);
  r.optional("cpu", hw.cpu, read_string);
  r.optional("cores", hw.cores, read_i32);
  r.optional("threads", hw.threads, read_i32);
  r.optional("virtualization", hw.virtualization, read_bool);
  // The script wraps the modules in @(), so one module or none still arrives as a list for
  // read_list.
  r.optional("memory", hw.memory, [](const Json& v) { return read_list(v, read_stick); });
  r.optional("firmware", hw.firmware, read_string);
  r.optional("secureBoot", hw.secureBoot, read_i32);
  r.optional("pcType", hw.pcType, read_i32);
  r.optional("model", hw.model, read_string);
  // Counts the display events with id 4101 of the last seven days and stops at 100, so 100 means
  // at least that many; 0 also stands for a log that could not be read.
  r.optional("gpuResets7d", hw.gpuResets7d, read_i32);
  r.finish();
  return hw;
}

}  // namespace

std::string_view hardware_script_text() { return kScript; }

std::optional<RawHw> read_raw_hw(std::string_view output) { return read_strict(output, read_hw); }

RawHw run_hardware_script(platform::Machine& machine) {
  const auto ran = machine.tools().run_with_timeout(powershell_script_command(machine.env(), kScript), kHardwareScriptTimeout);
  if (!ran) return {};
  // The result is all or nothing: output that cannot be read gives the defaults, with no fields
  // kept from it.
  return read_raw_hw(ran->out).value_or(RawHw{});
}

}  // namespace quorvel
