/*
 * Checks the asking side of elevation: run_elevated does the batch in its own process when it has
 * administrator rights, and otherwise hands it to an elevated child behind one prompt, then reads
 * the child's result file, deletes it and turns exit code and text into the answer. The simulated
 * shell keeps the parameter strings it was asked to start, which prompted_payloads decodes to see
 * the operations and the result path. The last test follows the Wi-Fi change, which takes this
 * route only when the direct change is refused.
 */
#include <gtest/gtest.h>

#include "lib/registry_reader.hpp"
#include "platform/sim/sim_power.hpp"
#include "power/powercfg.hpp"
#include "support/test_machine.hpp"
#include "tweaks/elevated_runner.hpp"
#include "tweaks/wifi_power.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using platform::sim::Elevation;
using testing::make_test_machine;

constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;
constexpr const char* kTemp = "C:\\Users\\Jogador\\AppData\\Local\\Temp\\";
constexpr const char* kWuauserv = "SYSTEM\\CurrentControlSet\\Services\\wuauserv";
constexpr const char* kUserSid = "S-1-5-21-3623811015-3361044348-30300820-1001";

const Op kAllowed = RegWrite{kWuauserv, "Start", RegData::dword(3)};

// The payloads the runner handed to the elevation prompt, decoded.
std::vector<Payload> prompted_payloads(platform::sim::SimMachine& pc) {
  std::vector<Payload> out;
  for (const std::string& parameters : pc.sim_shell().elevation_requests()) {
    const std::string prefix = std::string(kElevatedSwitch) + " ";
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and do not
    // compile in a function that returns one. A payload that fails to decode is left out, so the
    // callers' size checks notice it too.
    EXPECT_TRUE(parameters.starts_with(prefix)) << parameters;
    auto payload = decode_payload(parameters.substr(prefix.size()));
    EXPECT_TRUE(payload) << parameters;
    if (payload) out.push_back(std::move(*payload));
  }
  return out;
}

bool wuauserv_written(platform::sim::SimMachine& pc) {
  return read_registry_value(pc.registry(), HKLM, kWuauserv, "Start").has_value();
}

TEST(RunElevated, WithAdministratorRightsRunsHereWithoutPrompt) {
  auto pc = make_test_machine({{"user", {{"admin", true}}}});
  ASSERT_FALSE(pc->sim_shell().library_loading_restricted());
  // Even an empty batch has to set the restriction, which is why it is run before the batch with
  // operations.
  EXPECT_EQ(run_elevated(*pc, {}), "");
  // Administrator work done in this process loads libraries as the elevated instance does.
  EXPECT_TRUE(pc->sim_shell().library_loading_restricted());
  // The registry write adds nothing to the answer; the whole text comes from JoinPerfLogUsers.
  EXPECT_EQ(run_elevated(*pc, {kAllowed, JoinPerfLogUsers{kUserSid}}),
            "Medição de FPS liberada. Saia e entre de novo na sua conta do Windows (ou reinicie o PC) para concluir.");
  EXPECT_TRUE(wuauserv_written(*pc));
  EXPECT_TRUE(pc->sim_shell().elevation_requests().empty());
}

TEST(RunElevated, WithoutRightsTheElevatedInstanceRunsTheBatchBehindOnePrompt) {
  auto pc = make_test_machine();
  ASSERT_FALSE(pc->is_admin());
  const auto answer = run_elevated(*pc, {kAllowed, RestorePoint{}, JoinPerfLogUsers{kUserSid}});
  ASSERT_TRUE(answer) << answer.error().text;
  // Three operations give two lines, in batch order, because the registry write has no text of its
  // own.
  EXPECT_EQ(*answer,
            "Ponto de restauração criado.\n"
            "Medição de FPS liberada. Saia e entre de novo na sua conta do Windows (ou reinicie o PC) para concluir.");
  // The child changed the shared PC with administrator rights.
  EXPECT_TRUE(wuauserv_written(*pc));

  const auto payloads = prompted_payloads(*pc);
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0].ops.size(), 3u);
  // Just the start of the name can be foretold: the process id is known here, while the part after
  // it depends on the moment of the call.
  const std::string name_start = std::string(kTemp) + "quorvel-elev-" + std::to_string(pc->processes().current_pid()) + "-";
  EXPECT_TRUE(payloads[0].result_file.starts_with(name_start)) << payloads[0].result_file;
  EXPECT_TRUE(is_elevated_result_path(payloads[0].result_file));
  // Read, then deleted.
  EXPECT_TRUE(pc->files().list(kTemp)->empty());
}

TEST(RunElevated, AnEmptyBatchStillAsksAndSucceedsEmpty) {
  auto pc = make_test_machine();
  // Without rights even a batch with nothing to do costs a prompt; the empty list is not cut short
  // on the way.
  EXPECT_EQ(run_elevated(*pc, {}), "");
  EXPECT_EQ(pc->sim_shell().elevation_requests().size(), 1u);
}

TEST(RunElevated, TheBatchErrorComesBackThroughTheResultFile) {
  auto pc = make_test_machine();
  const auto answer = run_elevated(*pc, {kAllowed, RegWrite{"SOFTWARE\\Outra", "X", std::nullopt}, RestorePoint{}});
  EXPECT_EQ(answer, fail("Mudança de registro não permitida: SOFTWARE\\Outra\\X"));
  EXPECT_TRUE(wuauserv_written(*pc));  // what ran before the refusal stays
  EXPECT_TRUE(pc->files().list(kTemp)->empty());
}

TEST(RunElevated, ThePromptsAnswers) {
  struct Case {
    const char* name;
    json user;
    std::string error;
  };
  // The code in brackets is the Win32 error put into the low 16 bits of 0x80070000: 5 gives
  // 0x80070005, and 1460, which is 0x5B4, gives 0x800705B4.
  const Case cases[] = {
      {"declined", {{"elevation", "decline"}}, "Permissão de administrador negada."},
      {"the shell fails",
       {{"elevation", "fail"}, {"elevation_error", 5}},
       "Não foi possível pedir permissão de administrador: Acesso negado. (0x80070005)"},
      {"the shell fails with a code it has no words for",
       {{"elevation", "fail"}, {"elevation_error", 1460}},
       "Não foi possível pedir permissão de administrador: Erro desconhecido 1460. (0x800705B4)"},
      {"no process to wait for", {{"elevation", "no_process"}}, "O Windows não iniciou a tarefa de administrador."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = make_test_machine({{"user", c.user}});
    EXPECT_EQ(run_elevated(*pc, {kAllowed}), fail(c.error));
    EXPECT_FALSE(wuauserv_written(*pc));
    // A request that fails or is declined counts as well, so 1 also shows that the runner does not
    // ask again.
    EXPECT_EQ(pc->sim_shell().elevation_requests().size(), 1u);
  }
}

TEST(RunElevated, TwoBatchesInOneMillisecondGetTwoResultFiles) {
  platform::sim::SimOptions options;
  const auto frozen = std::chrono::system_clock::time_point(std::chrono::milliseconds(4102444800000));  // 2100
  options.clock = std::make_shared<platform::sim::ManualClock>(frozen);
  auto pc = make_test_machine(json::object(), options);
  // Files already in the temporary folder under the names this moment would give, as a
  // process with the same id could have left them.
  const std::uint32_t pid = pc->processes().current_pid();
  // Three names in a row are taken, so stepping the millisecond on by one or two still meets a
  // file. Had a planted file been taken for the answer, its erro line would make the run fail
  // instead of returning an empty text.
  for (std::uint64_t ms = 4102444800000; ms < 4102444800003; ++ms) {
    ASSERT_TRUE(pc->files().write(std::string(kTemp) + elevated_result_name(pid, ms), "erro\nforjado",
                                  platform::WriteMode::create_new));
  }
  EXPECT_EQ(run_elevated(*pc, {kAllowed}), "");
  EXPECT_EQ(run_elevated(*pc, {kAllowed}), "");
  const auto payloads = prompted_payloads(*pc);
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_NE(payloads[0].result_file, payloads[1].result_file);
  // The stale files were neither read nor removed.
  EXPECT_EQ(pc->files().list(kTemp)->size(), 3u);
}

TEST(RunElevated, OutcomeOfExitCodeAndResultText) {
  struct Case {
    const char* name;
    std::uint32_t exit_code;
    const char* text;
    Result<std::string> answer;
  };
  // The first line decides, with a carriage return dropped: erro fails with its text whatever the
  // exit code, ok needs exit code 0 as well, and anything else, even OK in capitals, falls back to
  // the code. The text is trimmed at its ends only. 0xC0000005 has to print as 3221225477, where a
  // signed 32-bit number would give -1073741819.
  const Case cases[] = {
      {"ok and its text", 0, "ok\nPonto de restauração criado.", "Ponto de restauração criado."},
      {"ok alone", 0, "ok\n", ""},
      {"ok without a line feed", 0, "ok", ""},
      {"carriage return before the line feed", 0, "ok\r\n  feito  \r\n", "feito"},
      {"inner line feeds stay", 0, "ok\n\nlinha 1\nlinha 2\n\n", "linha 1\nlinha 2"},
      {"erro with its text", 1, "erro\nUsuário inválido.", fail("Usuário inválido.")},
      {"erro even with exit code 0", 0, "erro\r\nfalhou", fail("falhou")},
      {"ok with exit code 1", 1, "ok\nfeito", fail("A tarefa de administrador falhou (código 1).")},
      {"bad payload, no file", 2, "", fail("A tarefa de administrador falhou (código 2).")},
      {"refused path, no file", 3, "", fail("A tarefa de administrador falhou (código 3).")},
      {"an unknown first line", 0, "OK\nfeito", fail("A tarefa de administrador falhou (código 0).")},
      {"a crash code, unsigned", 0xC0000005, "", fail("A tarefa de administrador falhou (código 3221225477).")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(elevated_outcome(c.exit_code, c.text), c.answer);
  }
  // 0 stays 0, 1223 (0x4C7) becomes 0x800704C7, and a value that is already an HRESULT, with its
  // top bit set, passes unchanged.
  EXPECT_EQ(hresult_from_win32(0), 0u);
  EXPECT_EQ(hresult_from_win32(1223), 0x800704C7u);
  EXPECT_EQ(hresult_from_win32(0x80004005), 0x80004005u);
}

TEST(WifiPowerFallback, TriesDirectlyThenThroughOnePrompt) {
  const auto wifi = [](platform::sim::SimMachine& pc) {
    return platform::sim::SimPower(pc).value("SCHEME_CURRENT", std::string(kWifiPowerSavingMode));
  };
  {
    SCOPED_TRACE("the direct change works");
    auto pc = make_test_machine();
    EXPECT_TRUE(set_wifi_power_or_elevate(*pc, 0, 0));
    EXPECT_EQ(wifi(*pc), std::pair(0u, 0u));
    EXPECT_TRUE(pc->sim_shell().elevation_requests().empty());
  }
  {
    SCOPED_TRACE("refused without rights, the elevated batch does it");
    // The setting makes powercfg refuse the change in this process, so the elevated batch is the
    // only way left to reach 1 and 3.
    auto pc = make_test_machine({{"power", {{"changes_need_admin", true}}}});
    EXPECT_TRUE(set_wifi_power_or_elevate(*pc, 1, 3));
    EXPECT_EQ(wifi(*pc), std::pair(1u, 3u));
    EXPECT_EQ(pc->sim_shell().elevation_requests().size(), 1u);
  }
  {
    SCOPED_TRACE("refused, and the prompt declined");
    auto pc = make_test_machine({{"power", {{"changes_need_admin", true}}}, {"user", {{"elevation", "decline"}}}});
    EXPECT_EQ(set_wifi_power_or_elevate(*pc, 0, 0), fail("Permissão de administrador negada."));
    EXPECT_EQ(wifi(*pc), std::pair(0u, 2u));  // as it was
    EXPECT_EQ(pc->sim_shell().elevation_requests().size(), 1u);
  }
}

}  // namespace
}  // namespace quorvel
