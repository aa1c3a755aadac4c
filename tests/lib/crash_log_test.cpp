#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// Thrown two calls below the catch, on a line of its own.
[[gnu::noinline]] void fail_deep_below() { throw std::out_of_range("fundo"); }
constexpr int kThrowLine = __LINE__ - 1;
[[gnu::noinline]] void call_the_failing_code() {
  fail_deep_below();
  std::printf("not reached\n");
}

TEST_F(CrashLog, AnEntryTellsWhereTheExceptionWasThrownNotWhereItWasCaught) {
  auto pc = pc_at(1);
  set_crash_log_machine(pc.machine.get());
  try {
    call_the_failing_code();
  } catch (...) {
    (void)report_current_exception();
  }
  const std::string log = pc->files().read(kLog).value_or("");
  const std::string site = "crash_log_test.cpp:" + std::to_string(kThrowLine);
  EXPECT_THAT(log, HasSubstr("falha fatal em "));
  EXPECT_THAT(log.substr(0, log.find('\n')), HasSubstr(site)) << log;
  // The stack is the thrower's: the failing function, then its caller, with their positions.
  const std::size_t thrower = log.find("fail_deep_below");
  const std::size_t caller = log.find("call_the_failing_code");
  ASSERT_NE(thrower, std::string::npos) << log;
  ASSERT_NE(caller, std::string::npos) << log;
  EXPECT_LT(thrower, caller);
  ASSERT_EQ(earlier_reports().size(), 1U);
  EXPECT_THAT(earlier_reports()[0].location, HasSubstr(site));
}

TEST_F(CrashLog, AMessageThatIsNotUtf8IsWrittenAsUtf8AndTheLogStaysReadable) {
  auto pc = pc_at(7);
  set_crash_log_machine(pc.machine.get());
  report_fatal_error({"x.cpp:1:1", "arquivo C:\\Jogos\\\xE9\xFF.cfg"});
  const std::string log = pc->files().read(kLog).value_or("");
  EXPECT_THAT(log, HasSubstr("arquivo C:\\Jogos\\\xEF\xBF\xBD\xEF\xBF\xBD.cfg\n"));
  const std::string answer = read_crash_log_tail(pc->env(), pc->files());
  EXPECT_EQ(answer, log);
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
    // A fault's entry takes the system's time (its handler may not ask the PC's clock).
    EXPECT_THAT(log.substr(0, log.find('\n')), MatchesRegex("\\[[0-9]+\\] v0\\.9\\.1 falha fatal.*")) << log;
    EXPECT_EQ(log.find("] v0.9.1 ", log.find("] v0.9.1 ") + 1), std::string::npos) << "one entry only:\n" << log;
    EXPECT_TRUE(log.ends_with("\n\n"));
  }
}

// Takes every byte the allocator can give, then faults.
void fault_without_memory() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_AS, &none);
  static std::array<void*, 1 << 16> held;
  std::size_t count = 0;
  for (std::size_t size = 1 << 20; size > 0; size /= 2) {
    while (count < held.size()) {
      void* p = std::malloc(size);
      if (p == nullptr) break;
      held[count++] = p;
    }
  }
  std::raise(SIGSEGV);
}

// A fault when no memory is left (as when the allocator itself fails) is still written: the
// handler allocates nothing.
TEST_F(CrashLog, AFaultIsWrittenWithoutAllocating) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator does not run out the same way";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer's allocator does not run out the same way";
#endif
#endif
  GTEST_FLAG_SET(death_test_style, "fast");
  auto pc = pc_at(42);
  set_crash_log_machine(pc.machine.get());
  EXPECT_EXIT(fault_without_memory(), ::testing::KilledBySignal(SIGSEGV), "");
  const std::string log = pc->files().read(kLog).value_or("");
  EXPECT_THAT(log, HasSubstr("falha fatal do processo: SIGSEGV (segmentation fault)")) << log;
  EXPECT_TRUE(log.ends_with("\n\n")) << log;
}

}  // namespace
}  // namespace quorvel
