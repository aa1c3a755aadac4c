/*
 * Checks how processes are listed, opened, inspected, suspended, reprioritised and ended through
 * the Processes seam. Each test gets a process id, either its own or that of a background process
 * started by pc_, and turns it into a handle whose access rights decide which calls succeed. The
 * fixture's helpers record a failure themselves and return an empty result, so tests assert on
 * that before going on. Checks that Wine can't meet sit behind keeps_process_state().
 */
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/text.hpp"
#include "contract/contract_pc.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;
using namespace std::chrono_literals;

// Joins the rights for the calls made below: for instance, emptying a working set needs
// PROCESS_SET_QUOTA and changing the priority needs PROCESS_SET_INFORMATION. A test that wants a
// refusal opens with fewer.
constexpr std::uint32_t kAllRights = proc::PROCESS_TERMINATE | proc::PROCESS_SET_QUOTA | proc::PROCESS_SET_INFORMATION |
                                     proc::PROCESS_QUERY_INFORMATION | proc::PROCESS_SUSPEND_RESUME |
                                     proc::PROCESS_QUERY_LIMITED_INFORMATION | proc::SYNCHRONIZE;

class ProcessesContract : public Contract {
 protected:
  Processes& processes_ = machine_.processes();

  // Takes a fresh snapshot on each call, so a process started just before is seen. An id that is
  // not there gives nullopt without a failure, and the caller decides whether that is wrong. A
  // failed snapshot gives nullopt too, but is recorded.
  [[nodiscard]] std::optional<ProcessSnapshotEntry> listed(std::uint32_t pid) {
    const auto rows = processes_.snapshot();
    if (!rows) {
      ADD_FAILURE() << rows.error().text();
      return std::nullopt;
    }
    for (const ProcessSnapshotEntry& row : *rows) {
      if (row.pid == pid) return row;
    }
    return std::nullopt;
  }

  // Gives up ownership of the handle to the caller, or answers nullptr with the failure already
  // recorded.
  [[nodiscard]] std::unique_ptr<ProcessHandle> opened(std::uint32_t pid, std::uint32_t access) {
    auto handle = processes_.open(pid, access);
    if (!handle) {
      ADD_FAILURE() << "open " << pid << ": " << handle.error().text();
      return nullptr;
    }
    return std::move(*handle);
  }

  // Ending is asynchronous on Windows: the code is read once the process has gone (the
  // deadline only guards against a hang).
  [[nodiscard]] std::uint32_t code_once_ended(ProcessHandle& handle) {
    const auto deadline = machine_.clock().steady_now() + 20s;
    for (;;) {
      const auto code = handle.exit_code();
      // No test ends a process with this value, so a code that can't be read fails the caller's
      // comparison.
      if (!code) return 0xFFFFFFFFu;
      // Past the deadline this returns STILL_ACTIVE, which fails the caller's comparison as well.
      // A process that really ended with that value, 259, could not be told from a running one, so
      // tests must end theirs with another code.
      if (*code != proc::STILL_ACTIVE || machine_.clock().steady_now() > deadline) return *code;
      machine_.clock().sleep_for(10ms);
    }
  }
};

// The file name part of a Windows path.
std::string file_name_of(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

TEST_F(ProcessesContract, TheSnapshotListsThisProcessUnderItsExecutablesName) {
  const auto exe = processes_.current_exe();
  ASSERT_TRUE(exe) << exe.error().text();
  const auto own = listed(processes_.current_pid());
  ASSERT_TRUE(own) << "this process is not in the snapshot";
  // Windows file names ignore case, and the snapshot and the path may spell the same one
  // differently.
  EXPECT_EQ(to_lower(own->exe_file), to_lower(file_name_of(*exe)));
  EXPECT_GE(own->threads, 1u);
  auto handle = opened(processes_.current_pid(), proc::PROCESS_QUERY_LIMITED_INFORMATION);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->pid(), processes_.current_pid());
  EXPECT_EQ(to_lower(*handle->image_path()), to_lower(*exe));
  EXPECT_EQ(*handle->exit_code(), proc::STILL_ACTIVE);
}

TEST_F(ProcessesContract, AProcessIsFoundSuspendedResumedAndEndedWithItsCode) {
  const std::uint32_t pid = pc_->start_background_process();
  ASSERT_NE(pid, 0u);
  const auto row = listed(pid);
  ASSERT_TRUE(row) << "the started process is not in the snapshot";
  auto handle = opened(pid, kAllRights);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->pid(), pid);
  const auto path = handle->image_path();
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_EQ(to_lower(file_name_of(*path)), to_lower(row->exe_file));
  EXPECT_EQ(*handle->exit_code(), proc::STILL_ACTIVE);
  const auto running = handle->times();
  ASSERT_TRUE(running) << running.error().text();
  // Times are counted in units of 100 ns from 1601, and 1970 lies 11,644,473,600 seconds later,
  // times 10,000,000 units. A time counted from 1970 by mistake would fall short of this.
  EXPECT_GT(running->creation_time, 116444736000000000u);  // after 1970
  EXPECT_EQ(running->exit_time, 0u);

  // Suspensions count: each one is let go by a resume of its own.
  EXPECT_EQ(handle->suspend(), STATUS_SUCCESS);
  EXPECT_EQ(handle->suspend(), STATUS_SUCCESS);
  EXPECT_EQ(handle->resume(), STATUS_SUCCESS);
  EXPECT_EQ(handle->resume(), STATUS_SUCCESS);
  EXPECT_EQ(*handle->exit_code(), proc::STILL_ACTIVE);

  ASSERT_TRUE(handle->terminate(7));
  EXPECT_EQ(code_once_ended(*handle), 7u);
  const auto ended = handle->times();
  ASSERT_TRUE(ended) << ended.error().text();
  // The creation time must not change when the process ends, since together with the pid it tells
  // a process from a later one given the same id.
  EXPECT_EQ(ended->creation_time, running->creation_time);
  EXPECT_GE(ended->exit_time, ended->creation_time);
  if (pc_->keeps_process_state()) {
    // The open handle keeps the ended process's record alive. A second terminate is refused and
    // must not replace the code, so 7 is read again below and not 8.
    EXPECT_EQ(handle->terminate(8).error().code, win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(handle->suspend(), proc::STATUS_PROCESS_IS_TERMINATING);
    EXPECT_EQ(code_once_ended(*handle), 7u);
  }
}

TEST_F(ProcessesContract, AProcessIsReprioritisedPutIntoEfficiencyModeAndTrimmed) {
  const std::uint32_t pid = pc_->start_background_process();
  ASSERT_NE(pid, 0u);
  auto handle = opened(pid, kAllRights);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->set_priority_class(0x12345).error().code, win::ERROR_INVALID_PARAMETER);
  // The list finishes with the normal class, so the memory checks below run at the usual priority.
  for (const std::uint32_t priority : {proc::BELOW_NORMAL_PRIORITY_CLASS, proc::HIGH_PRIORITY_CLASS,
                                       proc::IDLE_PRIORITY_CLASS, proc::NORMAL_PRIORITY_CLASS}) {
    SCOPED_TRACE(priority);
    ASSERT_TRUE(handle->set_priority_class(priority));
    EXPECT_EQ(*handle->priority_class(), priority);
  }
  EXPECT_TRUE(handle->empty_working_set());
  const auto memory = handle->memory_info();
  ASSERT_TRUE(memory) << memory.error().text();
  // Trimming takes pages away but does not leave a running process with none. The peak is a
  // high-water mark, so it can't be below the present size.
  EXPECT_GT(memory->working_set_size, 0u);
  EXPECT_GE(memory->peak_working_set_size, memory->working_set_size);
  // The skip comes this late so that the priority and memory checks above still run under Wine.
  if (!pc_->keeps_process_state()) GTEST_SKIP() << "Wine has no efficiency mode";
  // The three fields are version, control mask and state mask. Having the bit in both masks turns
  // efficiency mode on, {1, 0, 0} hands the choice back to the system, and version 2 is refused.
  EXPECT_TRUE(handle->set_power_throttling({1, proc::PROCESS_POWER_THROTTLING_EXECUTION_SPEED,
                                            proc::PROCESS_POWER_THROTTLING_EXECUTION_SPEED}));
  EXPECT_TRUE(handle->set_power_throttling({1, 0, 0}));
  EXPECT_EQ(handle->set_power_throttling({2, 1, 1}).error().code, win::ERROR_INVALID_PARAMETER);
}

TEST_F(ProcessesContract, EveryCallNeedsTheRightItWasOpenedWith) {
  const std::uint32_t pid = pc_->start_background_process();
  ASSERT_NE(pid, 0u);
  auto handle = opened(pid, proc::PROCESS_QUERY_LIMITED_INFORMATION);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->terminate(1).error().code, win::ERROR_ACCESS_DENIED);
  // Suspend and resume answer an NTSTATUS directly, so their refusal is STATUS_ACCESS_DENIED and
  // not the Win32 code that the other calls carry in error().
  EXPECT_EQ(handle->suspend(), STATUS_ACCESS_DENIED);
  EXPECT_EQ(handle->resume(), STATUS_ACCESS_DENIED);
  EXPECT_EQ(handle->set_priority_class(proc::HIGH_PRIORITY_CLASS).error().code, win::ERROR_ACCESS_DENIED);
  if (pc_->keeps_process_state()) {
    EXPECT_EQ(handle->empty_working_set().error().code, win::ERROR_ACCESS_DENIED);
  }
  // What the right given allows still works, and nothing was done to the process.
  EXPECT_TRUE(handle->image_path());
  EXPECT_EQ(*handle->exit_code(), proc::STILL_ACTIVE);
  // The normal class shows that the refused change to high priority had no effect.
  EXPECT_EQ(*handle->priority_class(), proc::NORMAL_PRIORITY_CLASS);
}

TEST_F(ProcessesContract, AnIdNoProcessHasIsAnInvalidParameter) {
  const auto rows = processes_.snapshot();
  ASSERT_TRUE(rows) << rows.error().text();
  // An empty snapshot would let the loop below pass without having checked the id against
  // anything.
  ASSERT_FALSE(rows->empty());
  std::uint32_t unused = 0x7FFFFFF0;
  for (const ProcessSnapshotEntry& row : *rows) EXPECT_NE(row.pid, unused);
  const auto none = processes_.open(unused, proc::PROCESS_QUERY_LIMITED_INFORMATION);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, win::ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(none.error().message.empty());
  // The idle process answers to no one.
  EXPECT_EQ(processes_.open(0, proc::PROCESS_QUERY_LIMITED_INFORMATION).error().code, win::ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace quorvel::testing
