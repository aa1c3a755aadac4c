#pragma once

// The process list grouped by executable, and what the user may do to it: end the processes of
// a group or change their priority. Games and anti-cheat programs are never listed, ended or
// re-prioritised; Windows' own processes and this program are listed as protected and are
// never ended or re-prioritised.
//
// The numbers come from the metrics sampler's process table; every function that takes the
// sampler runs while its caller holds the sampler's lock.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "hardware/metrics.hpp"
#include "platform/machine.hpp"

namespace quorvel {

// Every running process of one executable name (compared lower-cased).
struct ProcessGroup {
  std::string name;                    // as the table reports the first member met
  std::uint64_t count = 0;             // the number of pids
  std::vector<std::uint32_t> pids;     // in the table's order
  float cpu = 0;                       // percent of the whole machine, at most 100
  std::uint64_t memory = 0;            // summed working sets, bytes
  bool protected_ = false;             // JSON "protected": Windows' own or this program's
  std::optional<std::string> priority; // the highest level among the group's root members
  std::optional<std::string> exe;      // the first member's executable path, when known

  bool operator==(const ProcessGroup&) const = default;
};

[[nodiscard]] Json to_json(const ProcessGroup& group);

// The answer of kill_processes: processes taskkill.exe ended, and those it did not (or could
// not be started for).
struct KillResult {
  std::uint64_t killed = 0;
  std::uint64_t failed = 0;

  bool operator==(const KillResult&) const = default;
};

[[nodiscard]] Json to_json(const KillResult& result);

// A priority level the user may set, and the Windows priority class it stands for.
struct PriorityLevel {
  std::string_view level;
  std::uint32_t priority_class;
};

inline constexpr std::array<PriorityLevel, 5> priority_levels = {{
    {"high", platform::proc::HIGH_PRIORITY_CLASS},
    {"above_normal", platform::proc::ABOVE_NORMAL_PRIORITY_CLASS},
    {"normal", platform::proc::NORMAL_PRIORITY_CLASS},
    {"below_normal", platform::proc::BELOW_NORMAL_PRIORITY_CLASS},
    {"idle", platform::proc::IDLE_PRIORITY_CLASS},
}};

// The level a priority class is reported as ("realtime" too, which is never set); none for
// any other value.
[[nodiscard]] std::optional<std::string_view> priority_level_name(std::uint32_t priority_class);

// The running processes grouped by executable, largest memory first; games and anti-cheat
// programs left out. Refreshes the sampler's table for exactly the processes it lists. Never
// fails: a refused snapshot gives an empty list.
[[nodiscard]] std::vector<ProcessGroup> build_process_table(platform::Machine& machine, MetricsSampler& sampler,
                                                            const std::set<std::string>& profile_exes);

// Ends the processes, in order, with taskkill.exe. Errors: the guard's sentence for a game or
// anti-cheat program (nothing ended), and "{name} é um processo protegido do sistema e não pode
// ser finalizado." for Windows' own processes and this program (those before it already
// ended). A pid that no longer runs, or that now belongs to another process than the one the
// table listed, is left alone and counted neither way. While taskkill.exe runs the program
// holds the process open, so its id cannot pass to another process in between.
[[nodiscard]] Result<KillResult> kill_pids(platform::Machine& machine, MetricsSampler& sampler,
                                           std::span<const std::uint32_t> pids,
                                           const std::set<std::string>& profile_exes);

// Sets the priority class of each process; answers how many changed. Errors: the guard's
// sentence, "Prioridade inválida: {level}", "{name} é um processo protegido do sistema e não
// pode ter a prioridade alterada." (nothing changed), and when none changed "Não foi possível
// mudar a prioridade (o processo pode ser protegido ou exigir administrador). " followed by the
// system's message of the last failure.
[[nodiscard]] Result<std::uint64_t> set_process_priority(platform::Machine& machine,
                                                         std::span<const std::uint32_t> pids, std::string_view level,
                                                         const std::set<std::string>& profile_exes);

// Gives a process's efficiency mode back to the system's default. A process that cannot be
// opened (gone) or refuses is left as it is.
void reset_power_throttling(platform::Processes& processes, std::uint32_t pid);

// Lets a suspended process run again (one resume). Failures are left alone.
void resume_process(platform::Processes& processes, std::uint32_t pid);

// The access a game session opens a process with to freeze, throttle and trim it.
inline constexpr std::uint32_t kSessionProcessAccess =
    platform::proc::PROCESS_QUERY_LIMITED_INFORMATION | platform::proc::PROCESS_SUSPEND_RESUME |
    platform::proc::PROCESS_SET_INFORMATION | platform::proc::PROCESS_SET_QUOTA;

}  // namespace quorvel
