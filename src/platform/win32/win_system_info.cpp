// Memory, processors, power and the computer's name (kernel32, ntdll, powrprof).

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <powrprof.h>
#include <winternl.h>

namespace quorvel::platform::win32 {
namespace {

// PROCESSOR_POWER_INFORMATION, which the SDK declares only in a header of the driver kit.
struct ProcessorPowerInformation {
  // CallNtPowerInformation fills an array of these directly, so the order and width of the fields
  // are fixed: six ULONGs, 24 bytes an entry.
  ULONG Number;
  ULONG MaxMhz;
  ULONG CurrentMhz;
  ULONG MhzLimit;
  ULONG MaxIdleState;
  ULONG CurrentIdleState;
};

using NtQuerySystemInformationFn = NTSTATUS(WINAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);

// Holds no readings between calls: each method asks the system afresh, copies the answer into the
// seam's own types and hands a failure back in the OsResult. The two processor queries also lean
// on number_of_processors for a buffer size.
class WinSystemInfo final : public SystemInfo {
 public:
  OsResult<MemoryStatus> global_memory_status_ex() override {
    MEMORYSTATUSEX status{};
    // The call checks this size and fails unless it is set beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return fail_last();
    return MemoryStatus{status.dwMemoryLoad,     status.ullTotalPhys,     status.ullAvailPhys,
                        status.ullTotalPageFile, status.ullAvailPageFile, status.ullTotalVirtual,
                        status.ullAvailVirtual};
  }

  // The fields are passed on raw, so the system's special values for an unknown state reach the
  // caller unchanged.
  OsResult<PowerStatus> get_system_power_status() override {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) return fail_last();
    // mingw-w64 still calls the battery-saver byte by its old name, Reserved1.
    return PowerStatus{status.ACLineStatus, status.BatteryFlag,     status.BatteryLifePercent,
                       status.Reserved1,    status.BatteryLifeTime, status.BatteryFullLifeTime};
  }

  OsResult<std::vector<ProcessorTimes>> processor_times() override {
    // Looked up on the first call and kept, a null result included. ntdll is mapped into every
    // Windows process, so its handle is there without loading it.
    static const auto query = reinterpret_cast<NtQuerySystemInformationFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return fail_code(ERROR_PROC_NOT_FOUND);
    std::vector<SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION> entries(number_of_processors());
    ULONG returned = 0;
    const NTSTATUS status =
        query(SystemProcessorPerformanceInformation, entries.data(),
              static_cast<ULONG>(entries.size() * sizeof(SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION)), &returned);
    // An NTSTATUS is negative for warnings and errors; success and informational codes are zero or
    // above.
    if (status < 0) return os_fail(nt_error(status));
    // The byte count written decides how many entries are real: with 48-byte entries, 384 bytes
    // returned keep 8.
    entries.resize(returned / sizeof(SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION));
    std::vector<ProcessorTimes> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
      // Windows counts idle time within KernelTime, so busy time is kernel plus user minus idle.
      out.push_back({static_cast<std::uint64_t>(e.IdleTime.QuadPart), static_cast<std::uint64_t>(e.KernelTime.QuadPart),
                     static_cast<std::uint64_t>(e.UserTime.QuadPart)});
    }
    return out;
  }

  OsResult<std::vector<ProcessorPower>> processor_power_information() override {
    // One entry for every logical processor of every processor group: sized by one group (the
    // SYSTEM_INFO count), a PC with more than 64 logical processors answers a too-small buffer.
    constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);
    std::size_t count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (count == 0) count = number_of_processors();
    std::vector<ProcessorPowerInformation> entries;
    // Starting from the too-small status lets the loop make its first call. From a count of 16,
    // the tries have room for 16, 32, 64 and 128 entries.
    NTSTATUS status = kBufferTooSmall;
    // Processors can be added while the PC runs: a few larger tries, then the error.
    for (int attempt = 0; attempt < 4 && status == kBufferTooSmall; ++attempt, count *= 2) {
      // Assigning afresh clears whatever an earlier try left behind.
      entries.assign(count, ProcessorPowerInformation{});
      status = CallNtPowerInformation(ProcessorInformation, nullptr, 0, entries.data(),
                                      static_cast<ULONG>(entries.size() * sizeof(ProcessorPowerInformation)));
    }
    if (status < 0) return os_fail(nt_error(status));
    // A buffer grown past the processors holds unfilled entries at its end: only theirs are kept.
    entries.resize(std::min<std::size_t>(entries.size(), GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
    std::vector<ProcessorPower> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
      out.push_back({e.Number, e.MaxMhz, e.CurrentMhz, e.MhzLimit, e.MaxIdleState, e.CurrentIdleState});
    }
    return out;
  }

  OsResult<std::vector<ProcessorRelation>> logical_processor_information_ex() override {
    DWORD length = 0;
    std::vector<std::uint8_t> buffer;
    // The first pass offers no buffer and learns the length needed. It is a loop because the
    // answer can grow between two calls.
    while (!GetLogicalProcessorInformationEx(RelationAll,
                                             reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer.data()),
                                             &length)) {
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return fail_last();
      buffer.resize(length);
    }
    // On success length is the number of bytes written, which bounds the walk below.
    buffer.resize(length);
    std::vector<ProcessorRelation> out;
    // Entries vary in size, so the walk goes by byte offset. It needs room for two DWORDs,
    // Relationship and Size, before it reads an entry's head.
    for (std::size_t offset = 0; offset + sizeof(DWORD) * 2 <= buffer.size();) {
      const auto* entry = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + offset);
      // A zero size would leave the offset where it is and loop forever.
      if (entry->Size == 0) break;
      ProcessorRelation relation;
      relation.relationship = static_cast<ProcessorRelationship>(entry->Relationship);
      relation.size = entry->Size;
      // The entry's payload is a union, and Processor is its valid member only for cores and
      // packages. Other kinds carry just their relationship and size.
      if (entry->Relationship == RelationProcessorCore || entry->Relationship == RelationProcessorPackage) {
        relation.flags = entry->Processor.Flags;
        // EfficiencyClass is the byte after Flags; mingw-w64 still counts it among the reserved.
        relation.efficiency_class = entry->Processor.Reserved[0];
        // Only the first group's mask is kept.
        if (entry->Processor.GroupCount > 0) relation.group_mask = entry->Processor.GroupMask[0].Mask;
      }
      out.push_back(relation);
      offset += entry->Size;
    }
    return out;
  }

  OsResult<std::string> get_computer_name_ex(ComputerNameFormat format) override {
    const auto kind = static_cast<COMPUTER_NAME_FORMAT>(format);
    DWORD size = 0;
    // With no buffer the call is expected to fail with ERROR_MORE_DATA and put the needed size,
    // terminator included, in size.
    if (!GetComputerNameExW(kind, nullptr, &size) && GetLastError() != ERROR_MORE_DATA) return fail_last();
    std::wstring buffer(size + 1, L'\0');
    size = static_cast<DWORD>(buffer.size());
    if (!GetComputerNameExW(kind, buffer.data(), &size)) return fail_last();
    // On success size no longer counts the terminator: a four-letter name asks for 5, gets a
    // buffer of 6 and is cut to 4.
    buffer.resize(std::min<std::size_t>(size, buffer.size()));
    if (const std::size_t nul = buffer.find(L'\0'); nul != std::wstring::npos) buffer.resize(nul);
    // A name with an unpaired surrogate is reported as an error, not returned with a replacement
    // character in it.
    auto name = narrow_strict(buffer);
    if (!name) return fail_code(ERROR_NO_UNICODE_TRANSLATION);
    return *name;
  }

  // Counts the processors of the calling thread's group, not of the whole PC when it has several
  // groups.
  std::uint32_t number_of_processors() override {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
  }

  std::uint64_t get_tick_count64() override { return GetTickCount64(); }
};

}  // namespace

std::unique_ptr<SystemInfo> make_system_info() { return std::make_unique<WinSystemInfo>(); }

}  // namespace quorvel::platform::win32
