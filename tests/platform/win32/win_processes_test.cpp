#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_text.hpp"
#include "win_test_support.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <tlhelp32.h>

namespace quorvel::platform::win32 {
namespace {

// contract_child.exe running until the test ends.
class Endless {
 public:
  Endless() {
    std::wstring line = L"\"" + wide(child_program()) + L"\" endless 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // No console at all: Wine leaves the console host of a console program ended in its first
    // moments running, which keeps the Wine session (and the test's output) open.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                       &info_)) {
      CloseHandle(info_.hThread);
    }
  }
  ~Endless() {
    if (info_.hProcess == nullptr) return;
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 10000);
    CloseHandle(info_.hProcess);
  }
  Endless(const Endless&) = delete;
  Endless& operator=(const Endless&) = delete;

  [[nodiscard]] std::uint32_t pid() const { return info_.dwProcessId; }

 private:
  PROCESS_INFORMATION info_{};
};

// How many suspensions the process's first thread is under, read with the system's own count
// (SuspendThread answers the count before it, ResumeThread gives that one back).
int suspensions(std::uint32_t pid) {
  const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD thread_id = 0;
  for (BOOL more = Thread32First(snap, &entry); more && thread_id == 0; more = Thread32Next(snap, &entry)) {
    if (entry.th32OwnerProcessID == pid) thread_id = entry.th32ThreadID;
  }
  CloseHandle(snap);
  const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread_id);
  if (thread == nullptr) return -1;
  const DWORD before = SuspendThread(thread);
  ResumeThread(thread);
  CloseHandle(thread);
  return before == static_cast<DWORD>(-1) ? -1 : static_cast<int>(before);
}

TEST(Win32Processes, SuspensionsCountAndEachResumeGivesOneBack) {
  Endless child;
  ASSERT_NE(child.pid(), 0u);
  Win32Machine machine;
  auto handle = machine.processes().open(child.pid(), PROCESS_SUSPEND_RESUME);
  ASSERT_TRUE(handle) << handle.error().text();
  ASSERT_EQ(suspensions(child.pid()), 0);
  ASSERT_EQ((*handle)->suspend(), STATUS_SUCCESS);
  ASSERT_EQ((*handle)->suspend(), STATUS_SUCCESS);
  EXPECT_EQ(suspensions(child.pid()), 2);
  ASSERT_EQ((*handle)->resume(), STATUS_SUCCESS);
  EXPECT_EQ(suspensions(child.pid()), 1);
  ASSERT_EQ((*handle)->resume(), STATUS_SUCCESS);
  EXPECT_EQ(suspensions(child.pid()), 0);
  // A resume too many changes nothing.
  EXPECT_EQ((*handle)->resume(), STATUS_SUCCESS);
  EXPECT_EQ(suspensions(child.pid()), 0);
}

TEST(Win32Processes, UnderWineEfficiencyModeIsRefusedAndNothingChanges) {
  if (!under_wine()) GTEST_SKIP() << "Windows has both: the contract checks them";
  Endless child;
  Win32Machine machine;
  auto handle = machine.processes().open(
      child.pid(), PROCESS_SET_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION);
  ASSERT_TRUE(handle) << handle.error().text();
  const auto throttled = (*handle)->set_power_throttling({1, 1, 1});
  ASSERT_FALSE(throttled);
  EXPECT_EQ(throttled.error().code, static_cast<std::uint32_t>(ERROR_INVALID_FUNCTION));
  EXPECT_FALSE(throttled.error().message.empty());
  EXPECT_EQ(*(*handle)->exit_code(), static_cast<std::uint32_t>(STILL_ACTIVE));
}

TEST(Win32Processes, ThisProcessesExecutableIsItsModulesPath) {
  Win32Machine machine;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(*machine.processes().current_exe(), narrow(std::wstring_view(path, length)));
  EXPECT_EQ(machine.processes().current_pid(), GetCurrentProcessId());
}

}  // namespace
}  // namespace quorvel::platform::win32
