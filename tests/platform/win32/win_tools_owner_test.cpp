#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/win32_machine.hpp"
#include "win_test_support.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

// The processes of a tool, held open so that no id is given to another process while the test
// looks at it; whatever still runs when the test ends is ended, so a failure leaves no endless
// program behind.
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    for (HANDLE process : processes_) {
      TerminateProcess(process, 1);
      CloseHandle(process);
    }
  }
  bool open(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) return false;
    processes_.push_back(process);
    return true;
  }
  [[nodiscard]] const std::vector<HANDLE>& all() const { return processes_; }

 private:
  std::vector<HANDLE> processes_;
};

// Quorvel ended while a tool it started with a time-out runs (killed, crashed, ended from the
// task manager): the tool and the programs it started end with it, not run on unowned.
TEST(Win32Tools, AToolRunWithATimeOutEndsWithAllItStartedWhenTheProgramRunningItIsKilled) {
  Win32Machine machine;
  const std::string child = child_program();
  const std::string owner_program = child.substr(0, child.rfind('\\') + 1) + "quorvel_tool_owner.exe";
  auto owner = machine.tools().spawn(Command{owner_program, {"2"}, CREATE_NO_WINDOW});
  ASSERT_TRUE(owner) << owner.error().text();

  // The ids of the tool and its two programs, once they all run (the owner gives up after a
  // minute, and its output ends then).
  std::string said;
  std::vector<DWORD> pids;
  char buffer[256];
  for (;;) {
    const auto got = (*owner)->read(buffer, sizeof buffer);
    if (!got || *got == 0) break;
    said.append(buffer, *got);
    if (std::count(said.begin(), said.end(), '\n') >= 3) break;
  }
  Held tree;
  for (std::size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1) {
    pids.push_back(static_cast<DWORD>(std::strtoul(said.c_str() + at, nullptr, 10)));
  }
  ASSERT_EQ(pids.size(), 3u) << said;
  for (DWORD pid : pids) ASSERT_TRUE(tree.open(pid)) << "process " << pid << " is gone before the owner was killed";
  ASSERT_EQ(WaitForMultipleObjects(3, tree.all().data(), FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  ASSERT_TRUE((*owner)->terminate(1));
  EXPECT_EQ((*owner)->wait(), 1u);
  // The owner's end closed the last handle of the tool's job; a minute is far more than ending
  // three processes takes.
  EXPECT_EQ(WaitForMultipleObjects(3, tree.all().data(), TRUE, 60'000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "a program of the tool still runs after the program that ran it was killed";
}

}  // namespace
}  // namespace quorvel::platform::win32
