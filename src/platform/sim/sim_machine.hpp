#pragma once

// A simulated Windows PC: what the program runs on here, in tests, in the demo and in CI.
// It is described by a machine file (JSON) and keeps its mutable state in a folder on disk, so
// that the desktop application and its elevated instance (a second process) share one PC.
// A new state folder starts from the machine file; an existing one keeps the machine file it
// was made from.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/machine.hpp"
#include "platform/sim/clocks.hpp"
#include "platform/sim/sim_areas.hpp"
#include "platform/sim/sim_counters.hpp"
#include "platform/sim/sim_displays.hpp"
#include "platform/sim/sim_env.hpp"
#include "platform/sim/sim_files.hpp"
#include "platform/sim/sim_graphics.hpp"
#include "platform/sim/sim_net.hpp"
#include "platform/sim/sim_processes.hpp"
#include "platform/sim/sim_registry.hpp"
#include "platform/sim/sim_shell.hpp"
#include "platform/sim/sim_system_info.hpp"
#include "platform/sim/sim_tools.hpp"
#include "platform/sim/state_folder.hpp"

namespace quorvel::platform::sim {

struct SimOptions {
  std::filesystem::path state_dir;
  // The machine file's text for a new state folder; empty means the embedded default PC.
  std::string machine_text;
  // This process's arguments after the program name.
  std::vector<std::string> args;
  // This process is the elevated instance (it has administrator rights whatever the user has).
  bool elevated = false;
  // Defaults to the real clock.
  std::shared_ptr<Clock> clock;
  // The host program that the run-as call starts as the elevated instance: a program that
  // hands "--quorvel-elevated" to the elevated branch of the process entry. Empty means this
  // very program (/proc/self/exe), as on Windows.
  std::filesystem::path elevated_exe;

  // From the environment: QUORVEL_SIM_HOME (else ~/.local/share/quorvel-sim),
  // QUORVEL_SIM_MACHINE (a machine file's path, else the embedded default),
  // QUORVEL_SIM_ELEVATED=1 (this process is the elevated instance) and
  // QUORVEL_SIM_ELEVATED_EXE (the elevated instance's host program).
  static SimOptions from_environment(std::vector<std::string> args);
};

// The machine file built into the executable ("machines/default.json").
[[nodiscard]] std::string_view embedded_default_machine();

class SimMachine final : public Machine {
 public:
  // Opens (and on first use creates) the PC in the state folder. Throws std::runtime_error
  // with a developer's message when the machine file or the folder is unusable.
  static std::unique_ptr<SimMachine> open(SimOptions options);

  Registry& registry() override { return *registry_; }
  Files& files() override { return *files_; }
  Env& env() override { return *env_; }
  Processes& processes() override { return *processes_; }
  Tools& tools() override { return *tools_; }
  Shell& shell() override { return *shell_; }
  Counters& counters() override { return *counters_; }
  Graphics& graphics() override { return *graphics_; }
  Displays& displays() override { return *displays_; }
  SystemInfo& system_info() override { return *system_info_; }
  Net& net() override { return *net_; }
  Clock& clock() override { return *clock_; }

  SimRegistry& sim_registry() { return *registry_; }
  SimEnv& sim_env() { return *env_; }
  SimFiles& sim_files() { return *files_; }
  SimTools& sim_tools() { return *tools_; }
  SimShell& sim_shell() { return *shell_; }
  SimCounters& sim_counters() { return *counters_; }
  SimGraphics& sim_graphics() { return *graphics_; }
  SimDisplays& sim_displays() { return *displays_; }
  SimInput& sim_input() { return displays_->input(); }
  SimSystemInfo& sim_system_info() { return *system_info_; }
  SimNet& sim_net() { return *net_; }
  SimProcesses& sim_processes() { return *processes_; }
  StateFolder& state() { return *state_; }
  [[nodiscard]] const nlohmann::json& machine() const { return machine_; }

  // Whether this process has administrator rights: the elevated instance always does; the
  // desktop application when the machine file's user is an administrator (or a test says so).
  [[nodiscard]] bool is_admin() const;
  void set_admin(bool admin) { admin_ = admin; }

 private:
  SimMachine() = default;

  std::unique_ptr<StateFolder> state_;
  nlohmann::json machine_;
  std::atomic<bool> admin_{false};
  bool elevated_ = false;
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<SimRegistry> registry_;
  std::unique_ptr<SimFiles> files_;
  std::unique_ptr<SimEnv> env_;
  std::unique_ptr<SimProcesses> processes_;
  std::unique_ptr<SimTools> tools_;
  std::unique_ptr<SimShell> shell_;
  std::unique_ptr<SimCounters> counters_;
  std::unique_ptr<SimGraphics> graphics_;
  std::unique_ptr<SimDisplays> displays_;
  std::unique_ptr<SimSystemInfo> system_info_;
  std::unique_ptr<SimNet> net_;

  void create_from_machine_file();
};

}  // namespace quorvel::platform::sim
