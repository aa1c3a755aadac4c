#pragma once

// The running processes: this one, a snapshot of all of them, and handles to the others
// (OpenProcess) through which they are inspected, ended, suspended, re-prioritised, put into
// efficiency mode and trimmed. An open handle keeps its process id from being given to a new
// process until it is closed, as on Windows, so a check made through a handle still holds for
// whatever the caller does next with that pid. All calls are safe from several threads; one
// handle is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform {

namespace proc {
// Process access rights (OpenProcess).
inline constexpr std::uint32_t PROCESS_TERMINATE = 0x0001;
inline constexpr std::uint32_t PROCESS_SET_QUOTA = 0x0100;
inline constexpr std::uint32_t PROCESS_SET_INFORMATION = 0x0200;
inline constexpr std::uint32_t PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr std::uint32_t PROCESS_SUSPEND_RESUME = 0x0800;
inline constexpr std::uint32_t PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr std::uint32_t SYNCHRONIZE = 0x00100000;

// Priority classes (GetPriorityClass, SetPriorityClass).
inline constexpr std::uint32_t NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr std::uint32_t IDLE_PRIORITY_CLASS = 0x40;
inline constexpr std::uint32_t HIGH_PRIORITY_CLASS = 0x80;
inline constexpr std::uint32_t REALTIME_PRIORITY_CLASS = 0x100;
inline constexpr std::uint32_t BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr std::uint32_t ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;

// PROCESS_POWER_THROTTLING_STATE.
inline constexpr std::uint32_t PROCESS_POWER_THROTTLING_CURRENT_VERSION = 1;
inline constexpr std::uint32_t PROCESS_POWER_THROTTLING_EXECUTION_SPEED = 0x1;

// GetExitCodeProcess while the process runs.
inline constexpr std::uint32_t STILL_ACTIVE = 259;

// NtSuspendProcess / NtResumeProcess on a process that is ending or has ended.
inline constexpr NtStatus STATUS_PROCESS_IS_TERMINATING = static_cast<NtStatus>(0xC000010A);
}  // namespace proc

// One PROCESSENTRY32W of a Toolhelp snapshot.
struct ProcessSnapshotEntry {
  std::uint32_t pid = 0;         // th32ProcessID
  std::uint32_t parent_pid = 0;  // th32ParentProcessID: the creator's id, which may since have ended or been reused
  std::uint32_t threads = 0;     // cntThreads
  std::string exe_file;          // szExeFile: the executable's file name without a path, as Windows reports it
};

// PROCESS_POWER_THROTTLING_STATE: {1, 1, 1} puts the process into efficiency mode,
// {1, 0, 0} gives it back to the system's default.
struct PowerThrottlingState {
  std::uint32_t version = proc::PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  std::uint32_t control_mask = 0;
  std::uint32_t state_mask = 0;
};

// PROCESS_MEMORY_COUNTERS, in bytes.
struct ProcessMemoryCounters {
  std::uint32_t page_fault_count = 0;
  std::uint64_t peak_working_set_size = 0;
  std::uint64_t working_set_size = 0;  // resident memory, what Task Manager's details show
  std::uint64_t pagefile_usage = 0;    // private commit
};

// GetProcessTimes: FILETIMEs (100-nanosecond intervals since 1601-01-01 UTC) for the moments,
// 100-nanosecond units for the durations. The creation time tells two processes that had the
// same id apart.
struct ProcessTimes {
  std::uint64_t creation_time = 0;
  std::uint64_t exit_time = 0;  // 0 while it runs
  std::uint64_t kernel_time = 0;
  std::uint64_t user_time = 0;
};

// An open process (HANDLE from OpenProcess). Closing is the destructor. Every call needs the
// access right named beside it in the mask the handle was opened with, and answers
// ERROR_ACCESS_DENIED without it.
class ProcessHandle {
 public:
  virtual ~ProcessHandle() = default;

  // GetProcessId.
  virtual std::uint32_t pid() = 0;

  // QueryFullProcessImageNameW (Win32 form), PROCESS_QUERY_LIMITED_INFORMATION: the full path
  // of the executable this process runs, e.g. "C:\Windows\explorer.exe". The kernel's own
  // pseudo-processes ("System", "Registry", ...) have none: ERROR_GEN_FAILURE (31).
  virtual OsResult<std::string> image_path() = 0;

  // GetProcessTimes, PROCESS_QUERY_LIMITED_INFORMATION. Works on a process that has ended.
  virtual OsResult<ProcessTimes> times() = 0;

  // K32GetProcessMemoryInfo, PROCESS_QUERY_LIMITED_INFORMATION.
  virtual OsResult<ProcessMemoryCounters> memory_info() = 0;

  // GetExitCodeProcess, PROCESS_QUERY_LIMITED_INFORMATION: STILL_ACTIVE while it runs, else
  // the code it ended with.
  virtual OsResult<std::uint32_t> exit_code() = 0;

  // GetPriorityClass, PROCESS_QUERY_LIMITED_INFORMATION: one of the *_PRIORITY_CLASS values.
  virtual OsResult<std::uint32_t> priority_class() = 0;

  // SetPriorityClass, PROCESS_SET_INFORMATION. ERROR_INVALID_PARAMETER for a value that is
  // not a priority class. REALTIME without administrator rights is set as HIGH, silently.
  virtual OsStatus set_priority_class(std::uint32_t priority_class) = 0;

  // TerminateProcess, PROCESS_TERMINATE: the process ends at once with the code, its children
  // keep running. A process that has already ended answers ERROR_ACCESS_DENIED.
  virtual OsStatus terminate(std::uint32_t exit_code) = 0;

  // NtSuspendProcess / NtResumeProcess, PROCESS_SUSPEND_RESUME: every thread stopped or let
  // go. Suspensions count: a process suspended twice runs again after the second resume.
  // Answers the NTSTATUS (negative is a failure; STATUS_ACCESS_DENIED 0xC0000022 without the
  // right, STATUS_PROCESS_IS_TERMINATING once it has ended).
  virtual NtStatus suspend() = 0;
  virtual NtStatus resume() = 0;

  // SetProcessInformation(ProcessPowerThrottling), PROCESS_SET_INFORMATION: efficiency mode
  // on or back to the system's default. ERROR_INVALID_PARAMETER for another version.
  virtual OsStatus set_power_throttling(const PowerThrottlingState& state) = 0;

  // K32EmptyWorkingSet, PROCESS_SET_QUOTA and PROCESS_QUERY_LIMITED_INFORMATION: the process's
  // resident pages are handed back; it faults them in again as it runs.
  virtual OsStatus empty_working_set() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;

  // GetCurrentProcessId.
  virtual std::uint32_t current_pid() = 0;

  // The full path of this process's executable (GetModuleFileNameW).
  virtual OsResult<std::string> current_exe() = 0;

  // This process's arguments after the program name, as the command line was split.
  virtual std::vector<std::string> command_line() = 0;

  // CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0) walked with Process32FirstW and
  // Process32NextW: every process in the order the system lists them (the idle process, pid 0,
  // first). A name fills at most 260 UTF-16 units (taken whole when it has no terminator) and
  // comes back as UTF-8 with unpaired surrogates replaced. Fails only when the snapshot cannot
  // be taken; a failing Process32NextW ends the list with the rows read before it.
  virtual OsResult<std::vector<ProcessSnapshotEntry>> snapshot() = 0;

  // OpenProcess(access, FALSE, pid). ERROR_INVALID_PARAMETER when no process has that id
  // (pid 0 included), ERROR_ACCESS_DENIED when a right is refused: processes of other
  // accounts grant only PROCESS_QUERY_LIMITED_INFORMATION (and SYNCHRONIZE) without
  // administrator rights, protected processes grant nothing more even with them.
  virtual OsResult<std::unique_ptr<ProcessHandle>> open(std::uint32_t pid, std::uint32_t access) = 0;
};

}  // namespace quorvel::platform
