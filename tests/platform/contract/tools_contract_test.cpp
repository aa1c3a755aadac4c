/*
 * Checks how external programs are run, timed out, streamed and ended through the tools seam. The
 * programs come from pc_: one prints its arguments a line each, writes "err" to standard error and
 * exits with a chosen code, the other never finishes by itself. run and run_with_timeout return
 * the whole result at once, while spawn hands over a ToolProcess that the test reads and waits
 * for.
 */
#include <chrono>
#include <string>
#include <vector>

#include "contract/contract_pc.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;
using namespace std::chrono_literals;

using ToolsContract = Contract;

// Everything a spawned program writes, up to the end of its output.
std::string read_to_end(ToolProcess& process) {
  std::string text;
  char buffer[7];  // small, so that one line takes several reads
  // A read may return less than the buffer holds, and 0 means the end of the output. "primeira
  // linha" and its line break are 15 bytes, so they take at least three reads.
  for (;;) {
    const auto got = process.read(buffer, sizeof buffer);
    if (!got) {
      ADD_FAILURE() << got.error().text();
      return text;
    }
    if (*got == 0) return text;
    // The buffer has no closing zero, so the count must be passed.
    text.append(buffer, *got);
  }
}

TEST_F(ToolsContract, AToolsExitCodeOutputAndErrorComeBack) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::uint32_t exit_code;
  };
  // The last code is above the largest signed 32-bit number, so it comes back whole only if it is
  // kept unsigned throughout.
  const Row rows[] = {
      {"two words", {"um", "dois"}, 0},
      {"no argument and a failure", {}, 3},
      {"blanks and accents stay in their argument", {"com espaço", "José"}, 1},
      {"a large exit code", {"x"}, 0xC0000005u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto ran = machine_.tools().run(pc_->echo_command(row.args, row.exit_code));
    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_EQ(ran->exit_code, row.exit_code);
    // One line per argument shows that "com espaço" arrived as one argument and was not split at
    // its blank. With no arguments both sides are empty.
    EXPECT_EQ(output_lines(ran->out), row.args);
    EXPECT_EQ(ran->err, "err");
  }
}

TEST_F(ToolsContract, DiscardedOutputComesBackEmptyWithTheExitCode) {
  const auto ran = machine_.tools().run(pc_->echo_command({"um"}, 4), OutputMode::discard);
  ASSERT_TRUE(ran) << ran.error().text();
  EXPECT_EQ(ran->exit_code, 4u);
  EXPECT_EQ(ran->out, "");
  EXPECT_EQ(ran->err, "");
}

TEST_F(ToolsContract, AProgramThatDoesNotExistIsNotFound) {
  // The directory exists and only the file is missing, so the code expected is the one for a file
  // and not for a path.
  const Command missing{pc_->scratch_dir() + "\\falta.exe", {"x"}, CREATE_NO_WINDOW};
  const auto ran = machine_.tools().run(missing);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().code, win::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(ran.error().message.empty());
  EXPECT_EQ(machine_.tools().run_with_timeout(missing, 10s).error().code, win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(machine_.tools().spawn(missing).error().code, win::ERROR_FILE_NOT_FOUND);
}

TEST_F(ToolsContract, AToolStillRunningAtItsTimeOutIsEndedWithWaitTimeout) {
  const auto timed_out = machine_.tools().run_with_timeout(pc_->endless_command(2), 300ms);
  ASSERT_FALSE(timed_out);
  // A time-out is an error with its own code, so it can't be confused with an exit code of the
  // tool.
  EXPECT_EQ(timed_out.error().code, win::WAIT_TIMEOUT);
  // One that ends in time answers as without a time-out.
  const auto ran = machine_.tools().run_with_timeout(pc_->echo_command({"a"}, 2), 60s);
  ASSERT_TRUE(ran) << ran.error().text();
  EXPECT_EQ(ran->exit_code, 2u);
  EXPECT_EQ(output_lines(ran->out), std::vector<std::string>{"a"});
  EXPECT_EQ(ran->err, "err");
}

TEST_F(ToolsContract, ASpawnedToolStreamsItsOutputAndEndsWithItsCode) {
  auto spawned = machine_.tools().spawn(pc_->echo_command({"primeira linha", "segunda"}, 5));
  ASSERT_TRUE(spawned) << spawned.error().text();
  // The first star opens the result and the second the pointer in it. The reference is good only
  // while spawned lives.
  ToolProcess& process = **spawned;
  EXPECT_NE(process.pid(), 0u);
  // Standard error is not part of what is read.
  EXPECT_EQ(output_lines(read_to_end(process)), (std::vector<std::string>{"primeira linha", "segunda"}));
  EXPECT_EQ(process.wait(), 5u);
  // The exit code stays readable after wait has returned it.
  EXPECT_EQ(process.try_wait(), 5u);
}

TEST_F(ToolsContract, ASpawnedToolRunsUntilItIsTerminated) {
  auto spawned = machine_.tools().spawn(pc_->endless_command());
  ASSERT_TRUE(spawned) << spawned.error().text();
  ToolProcess& process = **spawned;
  // An empty answer means still running, which keeps it apart from an exit code of 0.
  EXPECT_EQ(process.try_wait(), std::nullopt);
  ASSERT_TRUE(process.terminate(9));
  EXPECT_EQ(process.wait(), 9u);
  EXPECT_EQ(process.try_wait(), 9u);
  char byte = 0;
  // Once the process is gone, a read reports the end of the output and not an error, so a loop
  // like read_to_end finishes normally after a terminate.
  EXPECT_EQ(process.read(&byte, 1), 0u);
}

}  // namespace
}  // namespace quorvel::testing
