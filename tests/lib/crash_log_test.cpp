#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "lib/crash_log.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using nlohmann::json;

constexpr const char* kLog = "C:\\Users\\Jogador\\AppData\\Local\\com.quorvel.desktop\\quorvel-crash.log";

std::vector<FailureReport>& earlier_reports() {
  static std::vector<FailureReport> reports;
  return reports;
}

void earlier_handler(const FailureReport& report) { earlier_reports().push_back(report); }

// The hook goes in once for the whole test program, over a handler that records what it is
// passed, so that every test sees whether the earlier handler still ran.
class CrashLog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_fatal_error_handler(earlier_handler);
    install_crash_hook();
  }
  void SetUp() override { earlier_reports().clear(); }
  void TearDown() override { set_crash_log_machine(nullptr); }

  static testing::TestMachine pc_at(std::int64_t unix_seconds, const json& machine = json::object()) {
    platform::sim::SimOptions options;
    options.clock = std::make_shared<platform::sim::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds)));
    return testing::make_test_machine(machine, options);
  }
};

TEST_F(CrashLog, TwoFailuresInARowAppendTwoEntries) {
  auto pc = pc_at(1700000000);
  set_crash_log_machine(pc.machine.get());
  report_fatal_error({"src/lib/a.cpp:10:5", "primeira falha"});
  report_fatal_error({"src/lib/b.cpp:20:7", "segunda falha"});

  const auto log = pc->files().read(kLog);
  ASSERT_TRUE(log);
  const std::string first_head = "[1700000000] v0.9.1 falha fatal em src/lib/a.cpp:10:5:\nprimeira falha\n";
  ASSERT_TRUE(log->starts_with(first_head)) << *log;
  const std::size_t second = log->find("[1700000000] v0.9.1 falha fatal em src/lib/b.cpp:20:7:\nsegunda falha\n");
  ASSERT_NE(second, std::string::npos) << *log;
  // Each entry: the report, a backtrace of at least one frame, and an empty line.
  EXPECT_THAT(log->substr(first_head.size(), second - first_head.size()), MatchesRegex("( *[0-9]+: [^\n]+\n)+\n"));
  EXPECT_TRUE(log->ends_with("\n\n"));
  ASSERT_EQ(earlier_reports().size(), 2U);
  EXPECT_EQ(earlier_reports()[1].message, "segunda falha");
}

TEST_F(CrashLog, WithoutLocalAppDataNothingIsWrittenAndTheEarlierHandlerRuns) {
  auto pc = pc_at(5, json{{"env", {{"LOCALAPPDATA", nullptr}}}});
  set_crash_log_machine(pc.machine.get());
  report_fatal_error({"x.cpp:1:1", "sem pasta"});
  EXPECT_FALSE(pc->files().metadata("C:\\Users\\Jogador\\AppData\\Local\\com.quorvel.desktop"));
  ASSERT_EQ(earlier_reports().size(), 1U);
  EXPECT_EQ(earlier_reports()[0].message, "sem pasta");
}

TEST_F(CrashLog, ACaughtExceptionIsReportedWithItsTypeAndMessage) {
  auto pc = pc_at(1);
  set_crash_log_machine(pc.machine.get());
  try {
    throw std::out_of_range("índice 7");
  } catch (...) {
    const CaughtFailure caught = report_current_exception();
    EXPECT_EQ(caught.message, "índice 7");
  }
  const std::string log = pc->files().read(kLog).value_or("");
  EXPECT_THAT(log, HasSubstr("crash_log_test.cpp:"));
  EXPECT_THAT(log, HasSubstr("std::out_of_range: índice 7\n"));
}

// The ways a process dies without anyone catching: each leaves exactly one entry, and the
// process still ends as it would have.
TEST_F(CrashLog, FatalErrorsThatEndTheProcessAreLogged) {
  // Forked where it stands, so the child writes to this test's PC.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Row {
    const char* name;
    std::function<void()> die;
    int signal;
    const char* message;
  };
  const Row rows[] = {
      {"uncaught exception in a thread",
       [] { std::thread([] { throw std::runtime_error("sem tratamento"); }).join(); }, SIGABRT,
       "exceção não tratada: std::runtime_error: sem tratamento"},
      {"invalid memory access", [] { std::raise(SIGSEGV); }, SIGSEGV, "falha fatal do processo: SIGSEGV"},
      {"abort", [] { std::abort(); }, SIGABRT, "falha fatal do processo: SIGABRT (abort)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pc = pc_at(42);
    set_crash_log_machine(pc.machine.get());
    EXPECT_EXIT(row.die(), ::testing::KilledBySignal(row.signal), "");
    const std::string log = pc->files().read(kLog).value_or("");
    EXPECT_THAT(log, HasSubstr(row.message));
    EXPECT_EQ(log.find("[42] v0.9.1 "), 0U) << log;
    EXPECT_EQ(log.find("[42]", 1), std::string::npos) << "one entry only:\n" << log;
  }
}

}  // namespace
}  // namespace quorvel
