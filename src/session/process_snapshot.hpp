#pragma once

// The one process snapshot through which the program sees which executables run, and the
// guard that keeps process commands away from games and anti-cheat programs.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "platform/processes.hpp"

namespace quorvel {

// One row of a snapshot: the process id and the executable's file name exactly as the system
// reports it ("svchost.exe"), without a path.
struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string exe;

  bool operator==(const ProcessEntry&) const = default;
};

// The running processes in the order the system lists them; empty when the system refuses
// the snapshot. Taken anew on every call, from any thread.
[[nodiscard]] std::vector<ProcessEntry> snapshot_processes(platform::Processes& processes);

// Refuses a process command that names a game or an anti-cheat program: "{exe} é um jogo ou
// anti-cheat: o Quorvel nunca mexe nele, para não arriscar banimento." for the first such pid in
// the order given (the name as the snapshot spelled it). Pids that do not run pass. Changes
// nothing.
[[nodiscard]] Status guard_game_processes(platform::Processes& processes, std::span<const std::uint32_t> pids,
                                          const std::set<std::string>& profile_exes);

// The same test against a snapshot already taken (the later of two rows with one pid counts).
[[nodiscard]] Status check_game_processes(const std::vector<ProcessEntry>& snapshot,
                                          std::span<const std::uint32_t> pids,
                                          const std::set<std::string>& profile_exes);

// The guard's sentence for an executable.
[[nodiscard]] std::string game_process_text(std::string_view exe);

}  // namespace quorvel
