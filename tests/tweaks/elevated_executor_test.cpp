/*
 * Runs batches of operations through execute_ops on a simulated PC and compares both the answer
 * and the state left behind: registry values, power settings, DNS servers, group members and
 * restore points. A machine is built from a JSON description, which can also deny a registry key
 * or script what an external program returns. Success is a text, empty when the operations have
 * nothing to tell, and failure is compared with fail() of the exact message. Where a refusal must
 * come before any program starts, the simulator's record of program calls is counted. The last
 * test covers what happens between the operations of one batch.
 */
#include <gtest/gtest.h>

#include "lib/registry_reader.hpp"
#include "platform/sim/sim_dns.hpp"
#include "platform/sim/sim_local_groups.hpp"
#include "platform/sim/sim_power.hpp"
#include "platform/sim/sim_restore.hpp"
#include "power/powercfg.hpp"
#include "support/test_machine.hpp"
#include "tweaks/elevated_executor.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::make_test_machine;

// A RegWrite holds no hive, so the tests read its path back under this one.
constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;
// These must match the program paths in the simulator's call record exactly, because runs_of
// compares whole strings and the scripted answers are selected by them.
constexpr const char* kPowerShell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
constexpr const char* kPowercfg = "C:\\Windows\\System32\\powercfg.exe";
// The simulated PC knows this account without an "accounts" entry; other accounts have to be
// listed in the machine's description.
constexpr const char* kUserSid = "S-1-5-21-3623811015-3361044348-30300820-1001";
constexpr const char* kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const char* kFpsMessage =
    "Medição de FPS liberada. Saia e entre de novo na sua conta do Windows (ou reinicie o PC) para concluir.";

// The executor runs with administrator rights: in the elevated instance, or in an
// administrator's own process.
testing::TestMachine admin_machine(json machine = json::object()) {
  // The flag is set on the test's own copy of the description, so the other keys a test passes are
  // kept.
  machine["user"]["admin"] = true;
  return make_test_machine(machine);
}

// Builds startup-approval data: the given first byte, then zeros. approval(3, 8) is a 3 followed
// by seven zeros, and the default of 12 is the length the executor accepts. The size must be at
// least 1, since the first byte is written unconditionally.
std::vector<std::uint8_t> approval(std::uint8_t first, std::size_t size = 12) {
  std::vector<std::uint8_t> bytes(size, 0);
  bytes[0] = first;
  return bytes;
}

// Counts started runs whatever their outcome, so a program that ran and reported an error still
// counts as one.
std::size_t runs_of(platform::sim::SimMachine& pc, std::string_view program) {
  std::size_t n = 0;
  for (const auto& c : pc.sim_tools().calls()) n += c.program == program ? 1 : 0;
  return n;
}

// Being on the list takes the right key, the right value name and acceptable data together. Key
// and name are matched without regard to letter case, but the key is not tidied up first, so a
// trailing backslash makes it a different key.
TEST(ExecuteOps, RegistryAllowList) {
  const std::string wu = "SYSTEM\\CurrentControlSet\\Services\\wuauserv";
  const std::string dwm = "SOFTWARE\\Microsoft\\Windows\\Dwm";
  const std::string gfx = "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
  const std::string kernel = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel";
  const std::string memory = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
  struct Case {
    const char* name;
    RegWrite write;
    bool allowed;
  };
  // The rules differ by value. Start takes the number 3 and nothing else, not even the text "3".
  // OverlayTestMode, GlobalTimerResolutionRequests and the two FeatureSettings values may be
  // deleted but not set. HwSchMode may be deleted or take a number, a text or bytes, with 256
  // bytes as the last accepted size. A startup approval needs exactly 12 bytes starting with 2 or
  // 3 and a name that is not empty, where 259 bytes still pass and 260 do not.
  const Case cases[] = {
      {"Start 3 in other letter case", {"system\\currentcontrolset\\services\\wuauserv", "start", RegData::dword(3)}, true},
      {"Start 3, key in capitals", {"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\WUAUSERV", "Start", RegData::dword(3)}, true},
      {"Start 4", {wu, "Start", RegData::dword(4)}, false},
      {"Start as text", {wu, "Start", RegData::sz("3")}, false},
      {"Start deleted", {wu, "Start", std::nullopt}, false},
      {"another wuauserv value", {wu, "Type", RegData::dword(3)}, false},
      {"wuauserv with a trailing backslash", {wu + "\\", "Start", RegData::dword(3)}, false},
      {"OverlayTestMode deleted", {dwm, "OverlayTestMode", std::nullopt}, true},
      {"OverlayTestMode set", {dwm, "OverlayTestMode", RegData::dword(5)}, false},
      {"HwSchMode deleted", {gfx, "HwSchMode", std::nullopt}, true},
      {"HwSchMode 1", {gfx, "HwSchMode", RegData::dword(1)}, true},
      {"HwSchMode 2", {gfx, "HwSchMode", RegData::dword(2)}, true},
      // A revert puts back whatever the apply found: any number, a text or bytes, within what
      // the batch's command line can carry.
      {"HwSchMode 0", {gfx, "HwSchMode", RegData::dword(0)}, true},
      {"HwSchMode 3", {gfx, "HwSchMode", RegData::dword(3)}, true},
      {"HwSchMode as a text of 256 bytes", {gfx, "HwSchMode", RegData::sz(std::string(256, '2'))}, true},
      {"HwSchMode as a text of 257 bytes", {gfx, "HwSchMode", RegData::sz(std::string(257, '2'))}, false},
      {"HwSchMode as bytes", {gfx, "HwSchMode", RegData::binary({2, 0, 0, 0})}, true},
      {"HwSchMode as 257 bytes", {gfx, "HwSchMode", RegData::binary(std::vector<std::uint8_t>(257, 2))}, false},
      {"another GraphicsDrivers value", {gfx, "TdrDelay", RegData::dword(2)}, false},
      {"GlobalTimerResolutionRequests deleted", {kernel, "GlobalTimerResolutionRequests", std::nullopt}, true},
      {"GlobalTimerResolutionRequests set", {kernel, "GlobalTimerResolutionRequests", RegData::dword(1)}, false},
      {"FeatureSettingsOverride deleted", {memory, "FeatureSettingsOverride", std::nullopt}, true},
      {"FeatureSettingsOverrideMask deleted", {memory, "featuresettingsoverridemask", std::nullopt}, true},
      {"FeatureSettingsOverride set", {memory, "FeatureSettingsOverride", RegData::dword(3)}, false},
      {"another Memory Management value", {memory, "PagingFiles", std::nullopt}, false},
      {"startup approval, enabled", {kRun, "Discord", RegData::binary(approval(2))}, true},
      {"startup approval, disabled", {kRun, "Discord", RegData::binary(approval(3))}, true},
      {"startup approval under Run32", {std::string(kRun) + "32", "Steam", RegData::binary(approval(3))}, true},
      {"startup approval of the Startup folder",
       {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder", "x.lnk",
        RegData::binary(approval(2))},
       true},
      {"startup approval starting with 6", {kRun, "Discord", RegData::binary(approval(6))}, false},
      {"startup approval of 8 bytes", {kRun, "Discord", RegData::binary(approval(3, 8))}, false},
      {"startup approval of 13 bytes", {kRun, "Discord", RegData::binary(approval(3, 13))}, false},
      {"startup approval deleted", {kRun, "Discord", std::nullopt}, false},
      {"startup approval as a number", {kRun, "Discord", RegData::dword(3)}, false},
      {"startup name of 259 bytes", {kRun, std::string(259, 'a'), RegData::binary(approval(3))}, true},
      {"startup name of 260 bytes", {kRun, std::string(260, 'a'), RegData::binary(approval(3))}, false},
      {"empty startup name", {kRun, "", RegData::binary(approval(3))}, false},
      {"a key outside the list", {"SOFTWARE\\Policies\\Microsoft\\Windows\\System", "X", std::nullopt}, false},
      {"the Run key itself", {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Mal", RegData::binary(approval(2))},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each row keeps one write from affecting the next. FeatureSettingsOverride
    // is present from the start, so the row that deletes it has a real value to remove; the other
    // deletions find nothing and must succeed as well.
    auto pc = admin_machine({{"registry", {{"HKLM\\" + memory, {{"FeatureSettingsOverride", 3}}}}}});
    // Read before the call, so that a refusal can be shown to have changed nothing.
    const auto before = read_registry_value(pc->registry(), HKLM, c.write.path, c.write.name);
    const auto answer = execute_ops(*pc, {c.write});
    if (!c.allowed) {
      // The message repeats path and name as they were sent, so the row with the trailing
      // backslash shows two backslashes before Start.
      EXPECT_EQ(answer, fail("Mudança de registro não permitida: " + c.write.path + "\\" + c.write.name));
      EXPECT_EQ(read_registry_value(pc->registry(), HKLM, c.write.path, c.write.name), before);
      continue;
    }
    // A registry write has no message of its own, so success is the empty text. For a deletion the
    // expected value is an empty optional, which means the read below must find nothing.
    EXPECT_EQ(answer, "");
    // Written with the path and name as given.
    EXPECT_EQ(read_registry_value(pc->registry(), HKLM, c.write.path, c.write.name), c.write.value);
  }
}

TEST(ExecuteOps, RegistryWriteFailureIsTheWritersText) {
  // This write is on the allow-list and is denied by the machine, so the failure comes from the
  // attempt itself and carries a different text from a refusal.
  auto pc = admin_machine({{"registry_denied", {{"HKLM\\SYSTEM\\CurrentControlSet\\Services\\wuauserv", "write"}}}});
  EXPECT_EQ(execute_ops(*pc, {RegWrite{"SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start", RegData::dword(3)}}),
            fail("Sem permissão para alterar SYSTEM\\CurrentControlSet\\Services\\wuauserv\\Start"));
}

TEST(ExecuteOps, PowerSettings) {
  // These three settings are the ones the executor is expected to let through PowerSetting.
  for (std::string_view setting : {kProcessorMaxState, kProcessorBoostMode, kProcessorIdleDisable}) {
    SCOPED_TRACE(setting);
    auto pc = admin_machine();
    EXPECT_EQ(execute_ops(*pc, {PowerSetting{std::string(setting), 1}}), "");
    // The pair is the plugged-in value and the battery value; a PowerSetting has one number, which
    // goes to both.
    EXPECT_EQ(platform::sim::SimPower(*pc).value("SCHEME_CURRENT", std::string(setting)), std::pair(1u, 1u));
    // Applied at once.
    const auto calls = pc->sim_tools().calls();
    // Activation has to be the last of the three calls, because powercfg values written into the
    // current scheme take effect when that scheme is made active again.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"/setactive", "SCHEME_CURRENT"}));
  }
  struct Case {
    const char* name;
    PowerSetting op;
    std::string error;
    std::size_t powercfg_runs;
  };
  // Unlike registry names, the GUID is compared in exact letter case. The Wi-Fi setting is refused
  // here although the executor can change it, because it has its own operation with its own range.
  // The number itself is left to Windows: 101 gets as far as powercfg, and the single run shows
  // that the first error ends the operation before the other calls.
  const Case cases[] = {
      {"a GUID in upper case",
       {"BC5038F7-23E0-4960-96DA-33ABAF5935EC", 100},
       "Ajuste de energia não permitido: BC5038F7-23E0-4960-96DA-33ABAF5935EC",
       0},
      {"a setting outside the list",
       {std::string(kWifiPowerSavingMode), 0},
       "Ajuste de energia não permitido: 12bbebe6-58d6-4636-95bb-3217ef867c1a",
       0},
      {"a value Windows refuses", {std::string(kProcessorMaxState), 101}, "O Windows não aceitou o ajuste de energia.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = admin_machine();
    EXPECT_EQ(execute_ops(*pc, {c.op}), fail(c.error));
    EXPECT_EQ(runs_of(*pc, kPowercfg), c.powercfg_runs);
  }
}

TEST(ExecuteOps, WifiPower) {
  auto pc = admin_machine();
  // Different numbers for the two sides show that they are not swapped: 2 is for plugged in and 3
  // for battery.
  EXPECT_EQ(execute_ops(*pc, {WifiPower{2, 3}}), "");
  EXPECT_EQ(platform::sim::SimPower(*pc).value("SCHEME_CURRENT", std::string(kWifiPowerSavingMode)), std::pair(2u, 3u));
  // The range 0 to 3 is checked on each side separately, so one good number does not cover for a
  // bad one.
  EXPECT_EQ(execute_ops(*pc, {WifiPower{4, 0}}), fail("Valor de energia do Wi-Fi inválido."));
  EXPECT_EQ(execute_ops(*pc, {WifiPower{0, 4}}), fail("Valor de energia do Wi-Fi inválido."));

  // The scripted answer applies to the battery call alone, recognised by its full argument list.
  // The other side succeeds normally, and the operation must still fail. The tool's own words,
  // "Acesso negado.", do not appear in the answer.
  auto refusing = admin_machine({{"tools",
                                  {{{"program", kPowercfg},
                                    {"args",
                                     {"/setdcvalueindex", "SCHEME_CURRENT", std::string(kWifiSubgroup),
                                      std::string(kWifiPowerSavingMode), "0"}},
                                    {"exit", 1},
                                    {"stdout", "Acesso negado."}}}}});
  EXPECT_EQ(execute_ops(*refusing, {WifiPower{0, 0}}), fail("O Windows não aceitou o ajuste de energia do Wi-Fi."));
}

TEST(ExecuteOps, DnsServers) {
  // Interface 12 starts with no servers set by hand and one that it receives automatically, so a
  // manual change and a return to automatic can be told apart.
  const json machine = {{"dns", {{"interfaces", {{"12", {{"alias", "Ethernet"}, {"automatic", {"192.168.0.1"}}}}}}}}};
  struct Case {
    const char* name;
    std::vector<std::string> servers;
    bool allowed;
  };
  const Case cases[] = {
      {"four public resolvers", {"1.1.1.1", "1.0.0.1", "8.8.8.8", "8.8.4.4"}, true},
      {"the other two", {"9.9.9.9", "149.112.112.112"}, true},
      {"the home router", {"192.168.0.1"}, true},
      {"private ranges", {"10.0.0.53", "172.16.0.1", "172.31.255.255", "169.254.1.1"}, true},
      {"five servers", {"1.1.1.1", "1.0.0.1", "8.8.8.8", "8.8.4.4", "9.9.9.9"}, false},
      {"a public address not on the list", {"8.8.8.9"}, false},
      {"just outside 172.16.0.0/12", {"172.32.0.1"}, false},
      {"a leading zero", {"08.8.8.8"}, false},
      {"leading zeros, 15 bytes", {"192.168.000.001"}, false},
      {"a part above 255", {"192.168.0.256"}, false},
      {"three parts", {"192.168.0"}, false},
      {"five parts", {"10.0.0.0.1"}, false},
      {"a trailing blank", {"1.1.1.1 "}, false},
      {"empty text", {""}, false},
      {"a second, bad server", {"1.1.1.1", "1.1.1.1'; Remove-Item C:\\ -Recurse; '"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = admin_machine(machine);
    const auto answer = execute_ops(*pc, {SetDns{12, c.servers}});
    const auto ethernet = platform::sim::SimDns(*pc).interface(12);
    if (!c.allowed) {
      EXPECT_EQ(answer, fail("Endereço de DNS inválido."));
      // The check has to come before PowerShell is started, so a refused list leaves no call at
      // all and no manual servers on the interface.
      EXPECT_EQ(runs_of(*pc, kPowerShell), 0u);
      EXPECT_EQ(ethernet->servers, std::nullopt);
      continue;
    }
    EXPECT_EQ(answer, "");
    EXPECT_EQ(ethernet->servers, c.servers);
  }

  auto pc = admin_machine(machine);
  ASSERT_EQ(execute_ops(*pc, {SetDns{12, {"1.1.1.1", "192.168.0.1"}}}), "");
  // The exact command matters because the executor builds it from text. With -ErrorAction Stop a
  // failed change ends the command before the cache is cleared, so the error is not hidden by a
  // later step that succeeds.
  EXPECT_EQ(pc->sim_tools().calls().back().args,
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                      "Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses "
                                      "'1.1.1.1','192.168.0.1' -ErrorAction Stop; Clear-DnsClientCache"}));
  // An empty list goes back to automatic.
  ASSERT_EQ(execute_ops(*pc, {SetDns{12, {}}}), "");
  // With the manual list gone, the address in effect is the automatic one from the machine's
  // description.
  EXPECT_EQ(platform::sim::SimDns(*pc).interface(12)->effective(), std::vector<std::string>{"192.168.0.1"});
  // One clearing for each of the two changes made on this machine; going back to automatic also
  // makes remembered answers out of date.
  EXPECT_EQ(platform::sim::SimDns(*pc).cache_clears(), 2u);
  // Windows refuses an interface it does not have.
  EXPECT_EQ(execute_ops(*pc, {SetDns{99, {"1.1.1.1"}}}), fail("O Windows não aceitou a troca de DNS."));
}

TEST(ExecuteOps, JoinPerformanceLogUsers) {
  struct Case {
    const char* name;
    std::string sid;
    std::optional<std::string> error;  // none: the message
  };
  // Two different failures are told apart. A SID of the wrong form is refused by the executor
  // itself, while a well-formed SID of an unknown account gets as far as Windows and returns the
  // other message. The form is one of two prefixes, S-1-5-21- or S-1-12-1-, followed by digits and
  // dashes and not ending in a dash. The long row is 9 bytes of prefix plus 91 digits, 100 in all,
  // which is too many. The quote row would otherwise close the -Member argument early.
  const Case cases[] = {
      {"the user", kUserSid, std::nullopt},
      {"an Azure AD account", "S-1-12-1-1111-2222-3333-4444", std::nullopt},
      {"an account the PC does not have", "S-1-5-21-1-2-3-1005", "O Windows não liberou a medição de FPS."},
      {"a trailing dash", "S-1-5-21-1-2-", "Usuário inválido."},
      {"a letter after the prefix", "S-1-5-21-12a4-1001", "Usuário inválido."},
      {"the prefix alone", "S-1-5-21-", "Usuário inválido."},
      {"a built-in group", "S-1-5-32-544", "Usuário inválido."},
      {"lower-case s", "s-1-5-21-1-2-3-1001", "Usuário inválido."},
      {"100 bytes", "S-1-5-21-" + std::string(91, '1'), "Usuário inválido."},
      {"a quote", "S-1-5-21-1' -Member 'S-1-5-21-2", "Usuário inválido."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Azure AD account is added by hand; the usual user is present anyway.
    auto pc = admin_machine({{"accounts", {"S-1-12-1-1111-2222-3333-4444"}}});
    const auto answer = execute_ops(*pc, {JoinPerfLogUsers{c.sid}});
    // The group is addressed by its well-known SID because its name is translated in other
    // languages of Windows.
    const auto members = platform::sim::SimLocalGroups(*pc).members("S-1-5-32-559");
    if (c.error) {
      EXPECT_EQ(answer, fail(*c.error));
      EXPECT_TRUE(members->empty());
      continue;
    }
    EXPECT_EQ(answer, kFpsMessage);
    EXPECT_EQ(*members, std::vector<std::string>{c.sid});
    // A member already succeeds again.
    EXPECT_EQ(execute_ops(*pc, {JoinPerfLogUsers{c.sid}}), kFpsMessage);
  }
  auto pc = admin_machine();
  ASSERT_TRUE(execute_ops(*pc, {JoinPerfLogUsers{kUserSid}}));
  // The catch block is what makes a repeated join succeed: an error whose id contains MemberExists
  // is swallowed, and other errors end PowerShell with exit code 1. The id is used because, unlike
  // the error text, it is not translated.
  EXPECT_EQ(pc->sim_tools().calls().back().args,
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                      "try { Add-LocalGroupMember -SID 'S-1-5-32-559' -Member '" + std::string(kUserSid) +
                                          "' -ErrorAction Stop } catch { if ($_.FullyQualifiedErrorId -notlike "
                                          "'*MemberExists*') { exit 1 } }"}));
}

TEST(ExecuteOps, RestorePoint) {
  // Scripts PowerShell's reply instead of simulating it. The caller gives the exit code and
  // output, or a "fail" number for a program that cannot start, and the program path is added
  // here.
  const auto canned = [](json answer) {
    answer["program"] = kPowerShell;
    return json{{"tools", {answer}}};
  };
  struct Case {
    const char* name;
    json machine;
    Result<std::string> answer;
  };
  const std::string recent =
      "O Windows só permite criar um ponto de restauração a cada 24 horas, e já existe um recente.";
  const std::string disabled =
      "A Restauração do Sistema está desativada. Ative em: Painel de Controle > Sistema > Proteção do Sistema.";
  // The limit is 24 hours, so a point 25 hours old does not matter and one 23 hours old blocks.
  // The reason is the same text whatever the language of Windows. For unknown failures the answer
  // quotes the first line that is not blank, trimmed, so "\r\n  \r\n  Disabled by policy
  // \r\nmore\r\n" gives "Disabled by policy". Standard output is quoted when there is no error
  // output, and a fixed phrase stands in when both are empty.
  const Case cases[] = {
      {"created", json::object(), "Ponto de restauração criado."},
      {"an old point does not matter",
       {{"system_restore", {{"points", {{{"description", "Windows Update"}, {"age_hours", 25}}}}}}},
       "Ponto de restauração criado."},
      {"a point from today", {{"system_restore", {{"points", {{{"description", "x"}, {"age_hours", 2}}}}}}}, fail(recent)},
      {"a point from today, English Windows",
       {{"language", "en-US"}, {"system_restore", {{"points", {{{"description", "x"}, {"age_hours", 23}}}}}}},
       fail(recent)},
      {"System Restore off", {{"system_restore", {{"enabled", false}}}}, fail(disabled)},
      {"System Restore off, English Windows", {{"language", "en-US"}, {"system_restore", {{"enabled", false}}}},
       fail(disabled)},
      // Known by the service's error id, in any language Windows speaks.
      {"German Windows",
       canned({{"exit", 1},
               {"stderr", "Checkpoint-Computer : Der Dienst kann nicht gestartet werden, da er deaktiviert ist. "
                          "(Ausnahme von HRESULT: 0x80070422)"}}),
       fail(disabled)},
      {"the id on standard output", canned({{"exit", 1}, {"stdout", "HRESULT: 0x80070422"}}), fail(disabled)},
      // Words alone are another failure, told as it is.
      {"Portuguese words only", canned({{"exit", 1}, {"stderr", "O dispositivo está desativado."}}),
       fail("Não foi possível criar o ponto de restauração: O dispositivo está desativado.")},
      {"English words only", canned({{"exit", 1}, {"stdout", "The volume is disabled for writing."}}),
       fail("Não foi possível criar o ponto de restauração: The volume is disabled for writing.")},
      {"Disabled in capitals is not the marker",
       canned({{"exit", 1}, {"stderr", "\r\n  \r\n  Disabled by policy  \r\nmore\r\n"}}),
       fail("Não foi possível criar o ponto de restauração: Disabled by policy")},
      {"no output", canned({{"exit", 1}}), fail("Não foi possível criar o ponto de restauração: erro desconhecido")},
      {"PowerShell cannot start", canned({{"fail", 2}}),
       fail("Não foi possível executar o PowerShell: O sistema não pode encontrar o arquivo especificado. (2)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = admin_machine(c.machine);
    EXPECT_EQ(execute_ops(*pc, {RestorePoint{}}), c.answer);
  }
  // The table checks answers; this part checks that a point really exists, and that there is
  // exactly one, with the expected description and type.
  auto pc = admin_machine();
  ASSERT_TRUE(execute_ops(*pc, {RestorePoint{}}));
  const auto points = platform::sim::SimSystemRestore(*pc).points();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].description, "Quorvel - antes das otimizações");
  EXPECT_EQ(points[0].type, "MODIFY_SETTINGS");
}

TEST(ExecuteOps, BatchOrderMessagesAndTheFirstFailure) {
  // Well formed but outside the allow-list, so it fails when its turn comes and not while the
  // batch is being read.
  const Op refused = RegWrite{"SOFTWARE\\Outra", "X", std::nullopt};
  {
    SCOPED_TRACE("a refusal after a restore point");
    auto pc = admin_machine();
    // Operations are checked one by one as they are reached, not all in advance, so the restore
    // point is created before the refusal. The answer holds the failure alone: the message of the
    // operation that had already succeeded is dropped, and its effect is not undone.
    EXPECT_EQ(execute_ops(*pc, {RestorePoint{}, refused, JoinPerfLogUsers{kUserSid}}),
              fail("Mudança de registro não permitida: SOFTWARE\\Outra\\X"));
    EXPECT_EQ(platform::sim::SimSystemRestore(*pc).points().size(), 1u);  // stays
    EXPECT_TRUE(platform::sim::SimLocalGroups(*pc).members("S-1-5-32-559")->empty());  // never reached
  }
  {
    SCOPED_TRACE("operations without messages");
    auto pc = admin_machine();
    // Operations without a message add nothing to the answer, not even a line break, so two of
    // them still give the empty text.
    EXPECT_EQ(execute_ops(*pc, {RegWrite{"SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start", RegData::dword(3)},
                                PowerSetting{std::string(kProcessorBoostMode), 2}}),
              "");
  }
  {
    SCOPED_TRACE("two messages");
    auto pc = admin_machine();
    // Messages follow the order of the batch and are joined by a single line feed, with none after
    // the last.
    EXPECT_EQ(execute_ops(*pc, {JoinPerfLogUsers{kUserSid}, RestorePoint{}}),
              std::string(kFpsMessage) + "\nPonto de restauração criado.");
  }
}

}  // namespace
}  // namespace quorvel
