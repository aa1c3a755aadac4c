#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/process_entry.hpp"
#include "lib/crash_log.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

TEST(ProcessEntry, OnlyTheExactSwitchAsFirstArgumentIsTheElevatedInstance) {
  const std::pair<std::vector<std::string>, bool> rows[] = {
      {{"quorvel.exe"}, false},
      {{"quorvel.exe", "--quorvel-elevated"}, true},
      {{"quorvel.exe", "--quorvel-elevated", "7b7d"}, true},
      {{"quorvel.exe", "--QUORVEL-ELEVATED", "7b7d"}, false},
      {{"quorvel.exe", "--quorvel-elevated=1"}, false},
      {{"quorvel.exe", "--autostart", "--quorvel-elevated"}, false},
  };
  for (const auto& [args, elevated] : rows) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(is_elevated_instance(args), elevated);
  }
}

// The crash log lies in the user's own folder, where another program of the user can plant a
// link that leads a write anywhere: the elevated instance, with administrator rights, writes
// none (its failure reaches the user through the exit code the unelevated side reads). The
// desktop application, with the user's own rights, keeps writing it.
TEST(ProcessEntry, OnlyTheProcessWithTheUsersOwnRightsWritesTheCrashLog) {
  const std::string log = "C:\\Users\\Jogador\\AppData\\Local\\com.quorvel.desktop\\quorvel-crash.log";
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "the elevated instance" : "the desktop application");
    testing::TestMachine pc = testing::make_test_machine();
    platform::Machine* opened = nullptr;
    ProcessModes modes;
    modes.open_machine = [&](const std::vector<std::string>&) {
      return std::unique_ptr<platform::Machine>(std::move(pc.machine));
    };
    const auto failing = [&](platform::Machine& machine, const std::vector<std::string>&) {
      opened = &machine;
      crash_log_hook(FailureReport{"", "falha de teste", ""});
      return 7;
    };
    modes.desktop = failing;
    modes.elevated = failing;
    std::vector<std::string> args = {"quorvel", elevated ? "--quorvel-elevated" : "--autostart"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(program_main(static_cast<int>(argv.size()), argv.data(), modes), 7);
    set_crash_log_machine(nullptr);
    // The entry never lets its PC go: the test takes it back.
    pc.machine.reset(static_cast<platform::sim::SimMachine*>(opened));
    ASSERT_NE(pc.machine, nullptr);
    EXPECT_EQ(pc->files().metadata(log).has_value(), !elevated);
  }
}

}  // namespace
}  // namespace quorvel
