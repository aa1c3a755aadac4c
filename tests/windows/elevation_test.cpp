// The elevated runner on the real Windows calls, under Wine. Wine runs every program with
// administrator rights, so the runner would never leave its own process: the PC here is the
// real one seen by a user without them (IsUserAnAdmin answers false) whose program is
// quorvel.exe. The batch then takes the path a user's does: ShellExecuteExW "runas" on
// quorvel.exe, the elevated instance in a process of its own (Wine shows no prompt), the
// result file in the real temporary folder, read and deleted.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "lib/registry_reader.hpp"
#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "tweaks/elevated_batch.hpp"
#include "tweaks/elevated_runner.hpp"

namespace quorvel {
namespace {

using platform::OsResult;
using platform::OsStatus;

constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;
constexpr const char* kGraphics = "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";

// quorvel.exe of this build, as Wine's drive Z: (the build machine's root) names it.
std::string application_path() {
  std::string path = std::string("Z:") + QUORVEL_APP_EXE;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::vector<Op> ops(const std::string& json) {
  auto read = read_strict(json, [](const Json& list) { return read_list(list, read_op); });
  EXPECT_TRUE(read) << json;
  return read.value_or(std::vector<Op>{});
}

// The real shell, but for a user without administrator rights; `run_as_admin` can be answered
// by the test instead of the system.
class UserShell final : public platform::Shell {
 public:
  explicit UserShell(platform::Shell& real) : real_(real) {}
  std::function<OsResult<std::optional<std::uint32_t>>()> answer;

  OsStatus open(std::string_view target) override { return real_.open(target); }
  bool is_admin() override { return false; }
  OsResult<std::optional<std::uint32_t>> run_as_admin(std::string_view executable, std::string_view parameters) override {
    return answer ? answer() : real_.run_as_admin(executable, parameters);
  }
  OsStatus restrict_library_loading() override { return real_.restrict_library_loading(); }
  OsResult<std::unique_ptr<platform::InstallerFile>> create_installer_file() override {
    return real_.create_installer_file();
  }

 private:
  platform::Shell& real_;
};

// The real processes, but this program is `exe`.
class ProgramProcesses final : public platform::Processes {
 public:
  ProgramProcesses(platform::Processes& real, std::string exe) : real_(real), exe_(std::move(exe)) {}
  std::uint32_t current_pid() override { return real_.current_pid(); }
  OsResult<std::string> current_exe() override { return exe_; }
  std::vector<std::string> command_line() override { return real_.command_line(); }
  OsResult<std::vector<platform::ProcessSnapshotEntry>> snapshot() override { return real_.snapshot(); }
  OsResult<std::unique_ptr<platform::ProcessHandle>> open(std::uint32_t pid, std::uint32_t access) override {
    return real_.open(pid, access);
  }

 private:
  platform::Processes& real_;
  std::string exe_;
};

class UserPc final : public platform::Machine {
 public:
  explicit UserPc(std::string exe = application_path())
      : shell_(real_.shell()), processes_(real_.processes(), std::move(exe)) {}
  UserShell& user_shell() { return shell_; }

  platform::Registry& registry() override { return real_.registry(); }
  platform::Files& files() override { return real_.files(); }
  platform::Env& env() override { return real_.env(); }
  platform::Processes& processes() override { return processes_; }
  platform::Tools& tools() override { return real_.tools(); }
  platform::Shell& shell() override { return shell_; }
  platform::Counters& counters() override { return real_.counters(); }
  platform::Graphics& graphics() override { return real_.graphics(); }
  platform::Displays& displays() override { return real_.displays(); }
  platform::SystemInfo& system_info() override { return real_.system_info(); }
  platform::Net& net() override { return real_.net(); }
  platform::Clock& clock() override { return real_.clock(); }

 private:
  platform::win32::Win32Machine real_;
  UserShell shell_;
  ProgramProcesses processes_;
};

// The result files the runner's instances left in the temporary folder.
std::vector<std::string> result_files_left(platform::Machine& pc) {
  std::vector<std::string> left;
  const auto temp = pc.env().temp_directory();
  if (!temp) return left;
  for (const auto& entry : pc.files().list(*temp).value_or(std::vector<platform::DirEntry>{})) {
    if (entry.name.starts_with("quorvel-elev-")) left.push_back(entry.name);
  }
  return left;
}

TEST(Win32Elevation, ABatchRunsInQuorvelExeStartedThroughRunasAndAnswersThroughItsResultFile) {
  UserPc pc;
  const auto done = run_elevated(pc, ops(R"([
      {"op":"reg_write","path":"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers","name":"HwSchMode","value":{"type":"dword","data":1}},
      {"op":"reg_write","path":"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel","name":"GlobalTimerResolutionRequests","value":null}])"));
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(*done, "");
  EXPECT_EQ(read_registry_value(pc.registry(), HKLM, kGraphics, "HwSchMode"), RegData::dword(1));
  EXPECT_TRUE(result_files_left(pc).empty());

  // A refusal or a failure inside the instance comes back as its text; what ran before stays.
  struct Case {
    const char* name;
    const char* batch;
    const char* error;
  };
  const Case cases[] = {
      {"a processor power setting, and Wine has no powercfg.exe",
       R"([{"op":"reg_write","path":"SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers","name":"HwSchMode","value":null},
           {"op":"power_setting","setting":"be337238-0d82-4146-a960-4f3749d470c7","value":2}])",
       "O Windows não aceitou o ajuste de energia."},
      {"a DNS server no rule allows", R"([{"op":"set_dns","interface_index":1,"servers":["172.32.0.1"]}])",
       "Endereço de DNS inválido."},
      {"a registry value outside the allow-list",
       R"([{"op":"reg_write","path":"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run","name":"x","value":{"type":"sz","data":"y"}}])",
       "Mudança de registro não permitida: SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto failed = run_elevated(pc, ops(c.batch));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, c.error);
  }
  EXPECT_EQ(read_registry_value(pc.registry(), HKLM, kGraphics, "HwSchMode"), std::nullopt);
  EXPECT_TRUE(result_files_left(pc).empty());
}

TEST(Win32Elevation, WhatTheShellAnswersBecomesTheUsersText) {
  const auto batch = ops(R"([{"op":"restore_point"}])");

  // The user declines the prompt: Windows answers ERROR_CANCELLED.
  UserPc declined;
  declined.user_shell().answer = []() -> OsResult<std::optional<std::uint32_t>> {
    return platform::os_fail(platform::win32::os_error(platform::win::ERROR_CANCELLED));
  };
  const auto refused = run_elevated(declined, batch);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Permissão de administrador negada.");

  // The shell starts nothing: its own error, with the system's message and the code as an HRESULT.
  UserPc missing("C:\\Arquivos de Programas\\Quorvel\\não-existe.exe");
  const auto failed = run_elevated(missing, batch);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::regex_match(failed.error().text,
                               std::regex("Não foi possível pedir permissão de administrador: .+ \\(0x8007[0-9A-F]{4}\\)")))
      << failed.error().text;
  EXPECT_TRUE(result_files_left(missing).empty());
}

}  // namespace
}  // namespace quorvel
