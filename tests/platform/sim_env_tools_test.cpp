/*
 * Drives the environment, tool runner, system information and clock of a simulated Windows PC. A
 * test describes the PC as JSON, giving only the sections it cares about, then calls the PC's
 * interfaces and compares answers and error codes. State belongs to one machine, so later calls
 * see what earlier ones did: tool runs add up in a record, and a group joined through PowerShell
 * appears in `whoami` once the user has logged on again. The clock test needs no machine and moves
 * time by hand while a second thread sleeps.
 */
#include <gtest/gtest.h>

#include "platform/sim/clocks.hpp"
#include "support/comma_locale.hpp"
#include "platform/sim/sim_local_groups.hpp"
#include "support/test_machine.hpp"

namespace quorvel::platform {
namespace {

using nlohmann::json;
using testing::make_test_machine;

TEST(SimEnv, AWindowsUsersFoldersAndVariables) {
  // A JSON null takes `TMP` out of the environment instead of setting it to an empty text, hence
  // the `nullopt` below.
  auto pc = make_test_machine({{"user", {{"name", "Ana"}}}, {"env", {{"SystemDrive", "D:"}, {"TMP", nullptr}}}});
  Env& env = pc->env();
  EXPECT_EQ(env.var("localappdata"), "C:\\Users\\Ana\\AppData\\Local");
  EXPECT_EQ(env.var("SYSTEMDRIVE"), "D:");
  EXPECT_EQ(env.var("TMP"), std::nullopt);
  EXPECT_EQ(*env.known_folder(KnownFolder::roaming_app_data), "C:\\Users\\Ana\\AppData\\Roaming");
  // The temp folder is found although `TMP` is gone, and it ends in a backslash, unlike the system
  // directory.
  EXPECT_EQ(*env.temp_directory(), "C:\\Users\\Ana\\AppData\\Local\\Temp\\");
  EXPECT_EQ(*env.system_directory(), "C:\\Windows\\System32");
  // The standard folders exist on the new PC.
  EXPECT_TRUE(pc->files().metadata(*env.known_folder(KnownFolder::local_app_data)));
  EXPECT_TRUE(pc->files().metadata("C:\\Windows\\System32"));
}

TEST(SimTools, CannedAnswersThenEmulatorsThenMissingFile) {
  auto pc = make_test_machine({{"tools",
                                {{{"program", "C:\\Windows\\System32\\whoami.exe"},
                                  {"args", {"/user"}},
                                  {"stdout", "S-1-5-21"},
                                  {"exit", 0}},
                                 {{"program", "C:\\Windows\\System32\\quebrado.exe"}, {"fail", 5}}}}});
  // The emulator returns its first argument with exit code 3, which shows that arguments and exit
  // code both pass through the runner. `at(0)` throws if it is run without arguments.
  pc->sim_tools().add_program("C:\\Windows\\System32\\eco.exe", [](const sim::ProgramCall& call) {
    return ToolOutput{3, call.command.args.at(0), ""};
  });
  Tools& tools = pc->tools();
  const auto run = [&](const char* program, std::vector<std::string> args) {
    return tools.run(Command{program, std::move(args), CREATE_NO_WINDOW});
  };
  EXPECT_EQ(run("c:\\windows\\system32\\WHOAMI.EXE", {"/user"})->out, "S-1-5-21");
  EXPECT_EQ(run("C:\\Windows\\System32\\inexistente.exe", {"/all"}).error().code, win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(run("C:\\Windows\\System32\\quebrado.exe", {}).error().code, win::ERROR_ACCESS_DENIED);
  const auto eco = run("C:\\Windows\\System32\\eco.exe", {"oi"});
  EXPECT_EQ(eco->exit_code, 3u);
  EXPECT_EQ(eco->out, "oi");
  EXPECT_EQ(tools.run(Command{"C:\\Windows\\System32\\eco.exe", {"oi"}, 0}, OutputMode::discard)->out, "");
  // Failed runs are recorded too: whoami, the missing program, the one failing with 5, and eco
  // twice make five.
  EXPECT_EQ(pc->sim_tools().calls().size(), 5u);
}

TEST(SimTools, SystemToolsAnswerInTheFolderTheProgramLooksIn) {
  // MAX_PATH counts UTF-16 units: this folder takes 257 of them (and about twice as many bytes)
  // and fits; three more do not.
  std::string wide = "C:";
  // The drive takes 2 units and each of 5 folders 51 (a backslash and 50 letters), 257 in all. A
  // letter is two bytes in UTF-8, so the same path is 507 bytes.
  for (int i = 0; i < 5; ++i) {
    wide += "\\";
    for (int j = 0; j < 50; ++j) wide += "\u00e7";
  }
  // Each row pairs the machine's setting with the folder where powercfg.exe must answer. A path of
  // 260 units or a failing lookup falls back to the usual folder.
  const std::pair<json, std::string> rows[] = {
      {json(wide), wide},
      {json(wide + "\\xx"), "C:\\Windows\\System32"},
      {json({{"fail", 5}}), "C:\\Windows\\System32"},
  };
  for (const auto& [folder, expected] : rows) {
    SCOPED_TRACE(expected.substr(0, 20));
    auto pc = make_test_machine({{"system_directory", folder}});
    const auto ran = pc->tools().run(Command{expected + "\\powercfg.exe", {"/getactivescheme"}, CREATE_NO_WINDOW});
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->exit_code, 0u);
  }
}

TEST(SimSystemInfo, MachineFileByteCountsDoNotFollowTheDesktopsDecimalComma) {
  testing::CommaDecimalLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no localedef here to make a decimal-comma locale";
  auto pc = make_test_machine({{"memory", {{"total", "1.5 GiB"}}}});
  // 1.5 GiB is 3 * 2^29 = 1610612736 bytes; a parser that followed the locale would stop at the
  // point and read 1.
  EXPECT_EQ(pc->system_info().global_memory_status_ex()->total_phys, 3ull << 29);
}

TEST(ManualClock, SleepersWakeWhenTimeIsAdvanced) {
  sim::ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1000)));
  std::atomic<bool> woke{false};
  // The main thread waits for this sleep to be registered before it moves time. Were time advanced
  // first, the sleep would count from 1005 and the join would never return.
  std::thread sleeper([&] {
    clock.sleep_for(std::chrono::seconds(5));
    woke = true;
  });
  while (clock.sleepers() == 0) std::this_thread::yield();
  clock.advance(std::chrono::seconds(4));
  EXPECT_FALSE(woke);
  clock.advance(std::chrono::seconds(1));
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.now(), std::chrono::system_clock::time_point(std::chrono::seconds(1005)));
}

TEST(SimTools, WhoamiPrintsTheUserAndTheGroupsItsLogonCarries) {
  auto pc = make_test_machine({{"computer_name", "DESKTOP-7K2M9Q4"},
                               {"user", {{"name", "Ana"}, {"sid", "S-1-5-21-1-2-3-1001"}, {"elevation", "accept"}}}});
  const auto whoami = [&](std::vector<std::string> args) {
    return pc->tools().run(Command{"C:\\Windows\\System32\\whoami.exe", std::move(args), CREATE_NO_WINDOW})->out;
  };
  // Computer and user name come out in lower case, though the machine file spells them in
  // capitals.
  EXPECT_EQ(whoami({"/user", "/fo", "csv", "/nh"}), "\"desktop-7k2m9q4\\ana\",\"S-1-5-21-1-2-3-1001\"\r\n");
  EXPECT_EQ(whoami({}), "desktop-7k2m9q4\\ana\r\n");
  const std::string before = whoami({"/groups", "/fo", "csv", "/nh"});
  EXPECT_NE(before.find("\"BUILTIN\\Usuários\",\"Alias\",\"S-1-5-32-545\""), std::string::npos);
  EXPECT_EQ(before.find("S-1-5-32-559"), std::string::npos);

  // Joining the group shows in the logon only after signing in again.
  pc->set_admin(true);
  // The script exits with 1 for an error other than an existing membership, so exit code 0 means
  // the user is in the group.
  const Command join{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                     {"-NoProfile", "-NonInteractive", "-Command",
                      "try { Add-LocalGroupMember -SID 'S-1-5-32-559' -Member 'S-1-5-21-1-2-3-1001' -ErrorAction Stop } "
                      "catch { if ($_.FullyQualifiedErrorId -notlike '*MemberExists*') { exit 1 } }"},
                     CREATE_NO_WINDOW};
  ASSERT_EQ(pc->tools().run(join)->exit_code, 0u);
  pc->set_admin(false);
  EXPECT_EQ(whoami({"/groups", "/fo", "csv", "/nh"}).find("S-1-5-32-559"), std::string::npos);
  const Command member{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                       {"-NoProfile", "-NonInteractive", "-Command",
                        "try { (Get-LocalGroupMember -SID 'S-1-5-32-559' -ErrorAction Stop | ForEach-Object { "
                        "$_.SID.Value }) -contains 'S-1-5-21-1-2-3-1001' } catch { $false }"},
                       CREATE_NO_WINDOW};
  // The group's member list already holds the user while the logon's groups do not: the two are
  // kept apart until `relogon`.
  EXPECT_EQ(pc->tools().run(member)->out, "True\r\n");
  sim::SimLocalGroups(*pc).relogon();
  EXPECT_NE(whoami({"/groups", "/fo", "csv", "/nh"}).find("\"S-1-5-32-559\""), std::string::npos);
  EXPECT_EQ(pc->tools().run(Command{"C:\\Windows\\System32\\whoami.exe", {"/all"}, CREATE_NO_WINDOW})->exit_code, 1u);
}

}  // namespace
}  // namespace quorvel::platform
