#pragma once

// The real Windows PC: every area of the seam on the Win32 calls its header names. Each area
// lives in a file of its own (win_<area>.cpp) and is made by the function declared here.
//
// A source that includes Windows' headers includes them after the seam's (this one): their
// macros (ERROR_*, REG_*, CREATE_NO_WINDOW, DM_*, ...) would rewrite the seam's constants of the
// same names. Past that point the Win32 code names Windows' own macros.

#include <memory>

#include "platform/machine.hpp"

namespace quorvel::platform::win32 {

[[nodiscard]] std::unique_ptr<Registry> make_registry();
[[nodiscard]] std::unique_ptr<Files> make_files();
[[nodiscard]] std::unique_ptr<Env> make_env();
[[nodiscard]] std::unique_ptr<Processes> make_processes();
[[nodiscard]] std::unique_ptr<Tools> make_tools();
[[nodiscard]] std::unique_ptr<Shell> make_shell();
[[nodiscard]] std::unique_ptr<Counters> make_counters();
[[nodiscard]] std::unique_ptr<Graphics> make_graphics();
[[nodiscard]] std::unique_ptr<Displays> make_displays();
[[nodiscard]] std::unique_ptr<SystemInfo> make_system_info();
[[nodiscard]] std::unique_ptr<Net> make_net();
[[nodiscard]] std::unique_ptr<Clock> make_clock();

class Win32Machine final : public Machine {
 public:
  Win32Machine();
  ~Win32Machine() override;
  Win32Machine(const Win32Machine&) = delete;
  Win32Machine& operator=(const Win32Machine&) = delete;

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

 private:
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Env> env_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<Tools> tools_;
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<Counters> counters_;
  std::unique_ptr<Graphics> graphics_;
  std::unique_ptr<Displays> displays_;
  std::unique_ptr<SystemInfo> system_info_;
  std::unique_ptr<Net> net_;
  std::unique_ptr<Clock> clock_;
};

}  // namespace quorvel::platform::win32
