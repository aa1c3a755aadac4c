// The running processes (kernel32's Toolhelp and process calls, ntdll's suspend and resume).

#include <algorithm>
#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

namespace quorvel::platform::win32 {
namespace {

// What ntdll answers when it lacks the call (STATUS_PROCEDURE_NOT_FOUND).
constexpr NtStatus kProcedureNotFound = static_cast<NtStatus>(0xC000007A);
// The longest path a process's image can have.
constexpr DWORD kLongestPath = 32768;

using NtProcessCall = LONG(WINAPI*)(HANDLE);

// NtSuspendProcess and NtResumeProcess are not in the SDK's import libraries: looked up once.
NtProcessCall ntdll_call(const char* name) {
  // The cast through void* keeps compilers from warning about converting between unrelated
  // function types. The module handle adds no reference, so there is nothing to release. A name
  // that ntdll doesn't export gives null, which suspend() and resume() test before calling.
  return reinterpret_cast<NtProcessCall>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// The result counts 100-nanosecond units: high 1 and low 5 give 4294967301.
std::uint64_t filetime_units(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The full path of this process's executable: GetModuleFileNameW cuts a long path short instead
// of saying how long it is.
OsResult<std::string> own_module_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // On success the length leaves out the terminator, so it is below the buffer's size; a cut
    // path answers the full size instead. Only a strictly smaller length is therefore accepted.
    // The buffer doubles from 260 up to 33280, the first size past kLongestPath, and a path cut
    // even there is an error.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail_last();
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= kLongestPath) return fail_code(ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(buffer.size() * 2);
  }
}

// Owns the process handle and closes it exactly once, which is why copying is deleted. Which
// methods succeed depends on the access rights that were given to WinProcesses::open.
class WinProcessHandle final : public ProcessHandle {
 public:
  explicit WinProcessHandle(HANDLE process) : process_(process) {}
  ~WinProcessHandle() override { CloseHandle(process_); }
  WinProcessHandle(const WinProcessHandle&) = delete;
  WinProcessHandle& operator=(const WinProcessHandle&) = delete;

  std::uint32_t pid() override { return GetProcessId(process_); }

  OsResult<std::string> image_path() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      // Set again on each pass, because the call takes the capacity here and writes back the
      // path's length without its terminator.
      DWORD length = static_cast<DWORD>(buffer.size());
      if (QueryFullProcessImageNameW(process_, 0, buffer.data(), &length)) {
        return narrow(std::wstring_view(buffer.data(), length));
      }
      // Wine says nothing about a buffer that was too small: that counts as too small too.
      const DWORD error = GetLastError();
      const bool too_small = error == ERROR_INSUFFICIENT_BUFFER || error == ERROR_SUCCESS;
      if (!too_small || buffer.size() >= kLongestPath) return fail_code(too_small ? ERROR_INSUFFICIENT_BUFFER : error);
      // Grows 260, 1040, 4160, 16640 and then 32768, where the cap replaces 66560. A failure at
      // that last size ends the loop through the check above.
      buffer.resize(std::min<std::size_t>(buffer.size() * 4, kLongestPath));
    }
  }

  OsResult<ProcessTimes> times() override {
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process_, &creation, &exit, &kernel, &user)) return fail_last();
    // The exit time means something only once the process has ended. Kernel and user are amounts
    // of time, while creation and exit are points in time, all in the same units.
    return ProcessTimes{filetime_units(creation), filetime_units(exit), filetime_units(kernel), filetime_units(user)};
  }

  OsResult<ProcessMemoryCounters> memory_info() override {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(process_, &counters, sizeof counters)) return fail_last();
    return ProcessMemoryCounters{counters.PageFaultCount, counters.PeakWorkingSetSize, counters.WorkingSetSize,
                                 counters.PagefileUsage};
  }

  OsResult<std::uint32_t> exit_code() override {
    DWORD code = 0;
    // A process that is still running succeeds here too, with code 259 (STILL_ACTIVE).
    if (!GetExitCodeProcess(process_, &code)) return fail_last();
    return code;
  }

  OsResult<std::uint32_t> priority_class() override {
    const DWORD value = GetPriorityClass(process_);
    // No priority class has the value 0, so it can only mean failure.
    if (value == 0) return fail_last();
    return value;
  }

  OsStatus set_priority_class(std::uint32_t priority_class) override {
    if (!SetPriorityClass(process_, priority_class)) return fail_last();
    return {};
  }

  OsStatus terminate(std::uint32_t exit_code) override {
    // Termination is only begun here: the process may still exist for a moment after this returns
    // success.
    if (!TerminateProcess(process_, exit_code)) return fail_last();
    return {};
  }

  NtStatus suspend() override {
    // Looked up at the first call and kept for all objects, a null result included. The NTSTATUS
    // goes back as it is, without passing through the last-error helpers. Suspensions are counted,
    // so each one needs its own resume().
    static const NtProcessCall call = ntdll_call("NtSuspendProcess");
    return call != nullptr ? call(process_) : kProcedureNotFound;
  }

  NtStatus resume() override {
    static const NtProcessCall call = ntdll_call("NtResumeProcess");
    return call != nullptr ? call(process_) : kProcedureNotFound;
  }

  OsStatus set_power_throttling(const PowerThrottlingState& state) override {
    PROCESS_POWER_THROTTLING_STATE value{};
    // The control mask picks the policies to set and the state mask switches them: a bit set in
    // the first but clear in the second turns that policy off.
    value.Version = state.version;
    value.ControlMask = state.control_mask;
    value.StateMask = state.state_mask;
    if (!SetProcessInformation(process_, ProcessPowerThrottling, &value, sizeof value)) return fail_last();
    return {};
  }

  OsStatus empty_working_set() override {
    if (!K32EmptyWorkingSet(process_)) return fail_last();
    return {};
  }

 private:
  HANDLE process_;
};

class WinProcesses final : public Processes {
 public:
  std::uint32_t current_pid() override { return GetCurrentProcessId(); }

  OsResult<std::string> current_exe() override { return own_module_path(); }

  std::vector<std::string> command_line() override {
    int count = 0;
    // Splits by the shell's quoting rules: app.exe "a b" c gives a count of 3 and the result {a b,
    // c}. The array and its strings are one block, so a single LocalFree releases them all. If the
    // split fails, the result is empty, as it is with no arguments.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (arguments == nullptr) return out;
    // The first is the program's own name.
    for (int i = 1; i < count; ++i) out.push_back(narrow(arguments[i]));
    LocalFree(arguments);
    return out;
  }

  OsResult<std::vector<ProcessSnapshotEntry>> snapshot() override {
    // The list is fixed at this moment, so a process in it may be gone before its row is used.
    // Failure is INVALID_HANDLE_VALUE here, whereas OpenProcess answers null.
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return fail_last();
    std::vector<ProcessSnapshotEntry> rows;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) {
      // The parent's id is only a number recorded at creation: that process may have ended and its
      // id been given to another.
      rows.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.cntThreads,
                      narrow_field(entry.szExeFile, std::size(entry.szExeFile))});
      entry.dwSize = sizeof entry;
    }
    CloseHandle(snap);
    return rows;
  }

  OsResult<std::unique_ptr<ProcessHandle>> open(std::uint32_t pid, std::uint32_t access) override {
    // The access mask goes to Windows unchanged, and FALSE keeps child processes from inheriting
    // the handle. On success the WinProcessHandle made below takes over closing it.
    const HANDLE process = OpenProcess(access, FALSE, pid);
    if (process == nullptr) return fail_last();
    return std::unique_ptr<ProcessHandle>(std::make_unique<WinProcessHandle>(process));
  }
};

}  // namespace

std::unique_ptr<Processes> make_processes() { return std::make_unique<WinProcesses>(); }

}  // namespace quorvel::platform::win32
