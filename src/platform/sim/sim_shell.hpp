#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell.hpp"

namespace quorvel::platform::sim {

class SimMachine;

// How the simulated user answers the elevation prompt.
enum class Elevation {
  accept,      // the elevated instance runs
  decline,     // ERROR_CANCELLED
  fail,        // the shell fails with the machine file's "elevation_error" (default 5)
  no_process,  // the shell reports success but hands back no process
};

// Opening things on the simulated PC: nothing visible happens, every target opened is logged
// in the state folder ("shell-log.json") so tests and developers can see it. A path on a
// drive must exist; targets that start with an entry of the machine file's
// "shell": {"fail_open": [...]} fail as a missing association does.
//
// Run-as: the machine file's "user": {"elevation": "accept" | "decline" | "fail" |
// "no_process", "elevation_error": code} decides how the prompt is answered (default
// "accept"). Accepted, the elevated instance is a real child process: the host program of
// `SimOptions::elevated_exe` with the parameter text split as Windows splits a command line
// (an argument vector, never a shell), QUORVEL_SIM_HOME naming this state folder and
// QUORVEL_SIM_ELEVATED=1, so it opens the same PC with administrator rights. Only this
// process's own executable (the machine file's "app": {"exe"}) can be started that way. Every
// request, whatever its answer, is logged in "elevation-log.json".
//
// Installers: the file is made as a Windows PC would make it (a new folder "quorvel-update-"
// and 16 hexadecimal digits under the user's temporary folder, the file "quorvel-setup.exe" in
// it), and its start is logged in "installer-log.json" (program, parameter text, whether it
// went through the consent prompt); nothing runs, and the started file stays for tests to
// read. "shell": {"fail": {"start_installer": code}} makes every plain start fail with that
// code (740, ERROR_ELEVATION_REQUIRED, for an installer that asks for administrator rights);
// the elevated start answers the prompt as "user": {"elevation"} says.
struct StartedInstaller {
  std::string program;  // the installer's Windows path
  std::string parameters;
  bool elevated = false;  // started through the consent prompt

  bool operator==(const StartedInstaller&) const = default;
};

class SimShell final : public Shell {
 public:
  SimShell(SimMachine& machine, nlohmann::json config, std::filesystem::path elevated_exe);

  OsStatus open(std::string_view target) override;
  bool is_admin() override;
  OsResult<std::optional<std::uint32_t>> run_as_admin(std::string_view executable,
                                                      std::string_view parameters) override;
  OsStatus restrict_library_loading() override;
  OsResult<std::unique_ptr<InstallerFile>> create_installer_file() override;

  // Every target opened on this PC, oldest first, by any process.
  [[nodiscard]] std::vector<std::string> opened();
  // The parameter text of every elevation request on this PC, oldest first.
  [[nodiscard]] std::vector<std::string> elevation_requests();
  // Every installer started on this PC, oldest first.
  [[nodiscard]] std::vector<StartedInstaller> installers_started();

  // Test switch: how the prompt is answered from now on, in this process.
  void set_elevation(Elevation elevation) { elevation_ = elevation; }
  // The prompt's refusal as this PC's user gives it (ERROR_CANCELLED, or the configured error);
  // none when the user accepts.
  [[nodiscard]] std::optional<std::uint32_t> elevation_refusal() const;
  // Whether this process restricted its library loading.
  [[nodiscard]] bool library_loading_restricted() const { return library_loading_restricted_; }

 private:
  SimMachine& machine_;
  nlohmann::json config_;
  std::vector<std::string> fail_open_;  // targets that begin with one of these fail to open
  std::filesystem::path elevated_exe_;
  std::atomic<Elevation> elevation_{Elevation::accept};
  std::uint32_t elevation_error_ = 5;
  std::atomic<bool> library_loading_restricted_{false};
  std::optional<std::uint32_t> installer_failure_;

  OsResult<std::uint32_t> start_elevated(const std::vector<std::string>& args);
};

// A Windows command line's arguments, split as CommandLineToArgvW splits them: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote give n and open or close a
// quotation, 2n+1 give n and a literal quote, "" inside a quotation is a literal quote.
[[nodiscard]] std::vector<std::string> split_windows_arguments(std::string_view text);

}  // namespace quorvel::platform::sim
