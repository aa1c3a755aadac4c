/*
 * Copies the system's process list into plain rows and refuses requests that include a game or
 * anti-cheat program.
 */
#include "session/process_snapshot.hpp"

#include <map>

#include "session/process_names.hpp"

namespace quorvel {

// A failed snapshot gives the same empty vector as one without rows; callers cannot tell them
// apart.
std::vector<ProcessEntry> snapshot_processes(platform::Processes& processes) {
  std::vector<ProcessEntry> rows;
  auto snapshot = processes.snapshot();
  if (!snapshot) return rows;
  rows.reserve(snapshot->size());
  for (auto& row : *snapshot) rows.push_back({row.pid, std::move(row.exe_file)});
  return rows;
}

std::string game_process_text(std::string_view exe) {
  return std::string(exe) + " é um jogo ou anti-cheat: o Quorvel nunca mexe nele, para não arriscar banimento.";
}

// Stops at the first match in the order of pids. Pids absent from the snapshot are passed over.
Status check_game_processes(const std::vector<ProcessEntry>& snapshot, std::span<const std::uint32_t> pids,
                            const std::set<std::string>& profile_exes) {
  std::map<std::uint32_t, const ProcessEntry*> by_pid;
  // The map points into the caller's snapshot; for a repeated pid the later row wins.
  for (const ProcessEntry& row : snapshot) by_pid[row.pid] = &row;
  for (const std::uint32_t pid : pids) {
    const auto it = by_pid.find(pid);
    if (it == by_pid.end()) continue;
    if (is_game_or_anticheat(it->second->exe, profile_exes)) return fail(game_process_text(it->second->exe));
  }
  return {};
}

// For callers without a snapshot; set_process_priority shares its own with check_game_processes
// instead.
Status guard_game_processes(platform::Processes& processes, std::span<const std::uint32_t> pids,
                            const std::set<std::string>& profile_exes) {
  return check_game_processes(snapshot_processes(processes), pids, profile_exes);
}

}  // namespace quorvel
