/*
 * Groups the sampler's per-process records by lower-cased name, and acts on chosen pids through
 * process handles or taskkill.exe. Windows reuses pids, so kill_pids and set_process_priority
 * check names first and compare the process again once its handle is open. kill_pids also compares
 * against the records left by the sampler's previous refresh, so it can notice a reused pid only
 * if an earlier call, such as build_process_table, filled them.
 */
#include "session/process_control.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "lib/system_tool.hpp"
#include "session/process_names.hpp"
#include "session/process_snapshot.hpp"

namespace quorvel {
namespace {

namespace proc = platform::proc;

// Windows' class values do not rise with priority (NORMAL is 0x20, IDLE is 0x40), so a separate
// rank gives the order that group_priority needs to pick the highest.
struct LevelRank {
  std::uint32_t priority_class;
  std::string_view level;
  int rank;
};

constexpr LevelRank kReportedLevels[] = {
    {proc::IDLE_PRIORITY_CLASS, "idle", 0},         {proc::BELOW_NORMAL_PRIORITY_CLASS, "below_normal", 1},
    {proc::NORMAL_PRIORITY_CLASS, "normal", 2},     {proc::ABOVE_NORMAL_PRIORITY_CLASS, "above_normal", 3},
    {proc::HIGH_PRIORITY_CLASS, "high", 4},         {proc::REALTIME_PRIORITY_CLASS, "realtime", 5},
};

// The pointer refers to the constant table and stays valid; nullptr means the class is not in it.
const LevelRank* reported_level(std::uint32_t priority_class) {
  for (const LevelRank& l : kReportedLevels) {
    if (l.priority_class == priority_class) return &l;
  }
  return nullptr;
}

// The members whose parent is not in the group: a program's first process, not the helpers it
// started. A group whose members all name each other (ids reused in a circle) uses them all.
std::vector<std::uint32_t> root_members(const ProcessGroup& group, const ProcessTable& table) {
  std::vector<std::uint32_t> roots;
  // With pids 10, 11 and 12, where 10 was started from outside and 11 and 12 by 10, only 10 is a
  // root. A pid without a record or a known parent counts as a root too.
  for (const std::uint32_t pid : group.pids) {
    const ProcessRecord* r = table.find(pid);
    if (r == nullptr || !r->parent ||
        std::find(group.pids.begin(), group.pids.end(), *r->parent) == group.pids.end()) {
      roots.push_back(pid);
    }
  }
  return roots.empty() ? group.pids : roots;
}

// Reads the class of each root live and keeps the highest rank: roots at normal (2) and high (4)
// give "high". Roots that cannot be opened or read are passed over, so the answer is none only
// when no root yields a known level.
std::optional<std::string> group_priority(platform::Processes& processes, const ProcessGroup& group,
                                          const ProcessTable& table) {
  const LevelRank* best = nullptr;
  for (const std::uint32_t pid : root_members(group, table)) {
    auto handle = processes.open(pid, proc::PROCESS_QUERY_LIMITED_INFORMATION);
    if (!handle) continue;
    const auto priority_class = (*handle)->priority_class();
    if (!priority_class) continue;
    const LevelRank* level = reported_level(*priority_class);
    if (level != nullptr && (best == nullptr || level->rank > best->rank)) best = level;
  }
  return best != nullptr ? std::optional<std::string>(best->level) : std::nullopt;
}

std::string protected_kill_text(std::string_view lowered) {
  return std::string(lowered) + " é um processo protegido do sistema e não pode ser finalizado.";
}

std::string protected_priority_text(std::string_view lowered) {
  return std::string(lowered) + " é um processo protegido do sistema e não pode ter a prioridade alterada.";
}

// The lower-cased file name of a handle's executable; none when it cannot be read.
std::optional<std::string> image_name(platform::ProcessHandle& handle) {
  const auto path = handle.image_path();
  if (!path) return std::nullopt;
  // When no file name can be split off, the whole path is used instead.
  return to_lower(winpath::file_name(*path).value_or(*path));
}

// Unknown is kept apart from other because kill_pids counts an unreadable process as failed but
// skips a different one without counting it.
enum class Identity { same, other, unknown };

// Whether an open process is still the one a table record describes: the same executable and,
// where both are known, the same creation time.
Identity compare_identity(platform::ProcessHandle& handle, const ProcessRecord& record) {
  // A start time of 0 in the record means it is not known and cannot decide. Two known times that
  // differ settle the matter even when the names agree, as with a restarted program that got the
  // same pid.
  if (const auto times = handle.times(); times && record.start_time != 0 && times->creation_time != record.start_time) {
    return Identity::other;
  }
  const auto name = image_name(handle);
  if (!name) return Identity::unknown;
  return *name == to_lower(record.name) ? Identity::same : Identity::other;
}

}  // namespace

// A missing priority or exe is written as null, so both keys are present in each object.
Json to_json(const ProcessGroup& g) {
  Json j = Json::object();
  j["name"] = g.name;
  j["count"] = g.count;
  j["pids"] = g.pids;
  j["cpu"] = json_f32(g.cpu);
  j["memory"] = g.memory;
  j["protected"] = g.protected_;
  j["priority"] = g.priority ? Json(*g.priority) : Json(nullptr);
  j["exe"] = g.exe ? Json(*g.exe) : Json(nullptr);
  return j;
}

Json to_json(const KillResult& r) {
  Json j = Json::object();
  j["killed"] = r.killed;
  j["failed"] = r.failed;
  return j;
}

// The view refers to a string literal, so it may be kept after the call.
std::optional<std::string_view> priority_level_name(std::uint32_t priority_class) {
  const LevelRank* level = reported_level(priority_class);
  return level != nullptr ? std::optional<std::string_view>(level->level) : std::nullopt;
}

std::vector<ProcessGroup> build_process_table(platform::Machine& machine, MetricsSampler& sampler,
                                              const std::set<std::string>& profile_exes) {
  platform::Processes& processes = machine.processes();
  std::vector<std::uint32_t> kept;
  for (const ProcessEntry& row : snapshot_processes(processes)) {
    // Filtering before the refresh keeps games and anti-cheat programs out of the pids the sampler
    // is asked to measure. Pid 0 is the idle process, not a program.
    if (row.pid != 0 && !is_game_or_anticheat(row.exe, profile_exes)) kept.push_back(row.pid);
  }
  sampler.processes.refresh(processes, machine.clock(), kept);
  const std::set<std::uint32_t> listed(kept.begin(), kept.end());
  if (listed.empty()) return {};

  const std::uint32_t own = processes.current_pid();
  // An empty processor list counts as one processor, which avoids dividing by zero below.
  const std::size_t known_processors = sampler.system.cpus().size();
  const float processors = static_cast<float>(known_processors == 0 ? 1 : known_processors);

  std::vector<ProcessGroup> groups;
  std::unordered_map<std::string, std::size_t> by_key;
  for (const auto& [pid, record] : sampler.processes.records()) {
    if (pid == 0 || !listed.contains(pid)) continue;
    const std::string name = utf8_lossy(record.name);
    std::string key = to_lower(name);
    // The value stored is the index the new group is about to get. Indices stay right when the
    // vector grows, where pointers to groups would not.
    auto [it, inserted] = by_key.try_emplace(key, groups.size());
    if (inserted) {
      ProcessGroup g;
      g.name = name;
      g.exe = record.exe;
      g.protected_ = is_system_process_name(key);
      groups.push_back(std::move(g));
    }
    // Taken only after the push_back above, which may move the groups.
    ProcessGroup& g = groups[it->second];
    g.pids.push_back(pid);
    ++g.count;
    // Scales to the whole machine: with 8 processors, a record at 200 adds 25.
    g.cpu += record.cpu / processors;
    g.memory += record.memory;
    // One matching pid protects the whole group, including other running copies with the same
    // name.
    if (pid == own) g.protected_ = true;
  }
  // Needs the finished groups: root_members can tell a helper from a root only when all the
  // group's pids are known.
  for (ProcessGroup& g : groups) {
    g.cpu = std::min(g.cpu, 100.0f);
    g.priority = group_priority(processes, g, sampler.processes);
  }
  // Groups with equal memory keep the order in which their first members were met.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const ProcessGroup& a, const ProcessGroup& b) { return a.memory > b.memory; });
  return groups;
}

// Guards the whole request first, then refreshes and checks each pid just before ending it. A
// protected process met midway returns an error, and the counts gathered so far are not reported.
Result<KillResult> kill_pids(platform::Machine& machine, MetricsSampler& sampler, std::span<const std::uint32_t> pids,
                             const std::set<std::string>& profile_exes) {
  platform::Processes& processes = machine.processes();
  if (auto guarded = guard_game_processes(processes, pids, profile_exes); !guarded) return tl::unexpected(guarded.error());

  const std::uint32_t own = processes.current_pid();
  // What the list showed for each pid: the table as the last refresh left it.
  std::map<std::uint32_t, ProcessRecord> listed;
  for (const std::uint32_t pid : pids) {
    // Copied rather than pointed to, because the refresh below may change or drop the record.
    if (const ProcessRecord* r = sampler.processes.find(pid)) listed.emplace(pid, *r);
  }
  if (!pids.empty()) sampler.processes.refresh(processes, machine.clock(), pids);

  KillResult result;
  for (const std::uint32_t pid : pids) {
    const ProcessRecord* record = sampler.processes.find(pid);
    // No record after the refresh means the process is gone, so it counts as neither killed nor
    // failed.
    if (sampler.processes.records().empty() || record == nullptr) continue;
    const std::string lowered = to_lower(utf8_lossy(record->name));
    if (pid == own || is_system_process_name(lowered)) return fail(protected_kill_text(lowered));

    // The process listed has ended and its id was given to another one since: leave it.
    if (const auto before = listed.find(pid); before != listed.end()) {
      const ProcessRecord& then = before->second;
      // An unknown time (0) agrees with any other, leaving the decision to the names; 400 against
      // 500 means another process.
      const bool same_start = then.start_time == 0 || record->start_time == 0 || then.start_time == record->start_time;
      if (to_lower(then.name) != to_lower(record->name) || !same_start) continue;
    }
    // A game that took a freed id after the guard looked is still a game.
    if (is_game_or_anticheat(record->name, profile_exes)) return fail(game_process_text(record->name));

    // Held open until taskkill.exe is done, so the id names this process throughout.
    auto handle = processes.open(pid, proc::PROCESS_QUERY_LIMITED_INFORMATION | proc::SYNCHRONIZE);
    if (!handle) {
      // Other errors, such as access denied, mean the process may still be running, so they count
      // as failed.
      if (handle.error().code != platform::win::ERROR_INVALID_PARAMETER) ++result.failed;
      continue;  // ERROR_INVALID_PARAMETER: it has just ended
    }
    // Repeats the comparison on the open handle, since the pid could have changed hands between
    // the refresh and the open.
    const Identity identity = compare_identity(**handle, *record);
    if (identity == Identity::other) continue;
    if (identity == Identity::unknown) {
      ++result.failed;
      continue;
    }

    platform::Command command = system_tool_command(machine.env(), "taskkill.exe");
    // /F ends the process without asking it to close. Without /T its children are left running
    // unless their own pids are in the request.
    command.arg("/PID").arg(std::to_string(pid)).arg("/F");
    const auto ran = machine.tools().run(command);
    // A tool that could not start and one that returned a nonzero code both count as failed.
    if (ran && ran->exit_code == 0) {
      ++result.killed;
    } else {
      ++result.failed;
    }
  }
  return result;
}

// Makes its name checks on one snapshot before changing anything, so a single protected pid
// refuses the whole request, unlike kill_pids, which checks as it goes.
Result<std::uint64_t> set_process_priority(platform::Machine& machine, std::span<const std::uint32_t> pids,
                                           std::string_view level, const std::set<std::string>& profile_exes) {
  platform::Processes& processes = machine.processes();
  const std::vector<ProcessEntry> snapshot = snapshot_processes(processes);
  if (auto guarded = check_game_processes(snapshot, pids, profile_exes); !guarded) return tl::unexpected(guarded.error());

  // "realtime" is refused here because priority_levels does not hold it.
  const auto chosen = std::find_if(priority_levels.begin(), priority_levels.end(),
                                   [&](const PriorityLevel& l) { return l.level == level; });
  if (chosen == priority_levels.end()) return fail_with_cause("Prioridade inválida", level);

  std::map<std::uint32_t, std::string> names;  // the later of two rows with one pid counts
  for (const ProcessEntry& row : snapshot) names[row.pid] = row.exe;
  const std::uint32_t own = processes.current_pid();
  for (const std::uint32_t pid : pids) {
    const auto it = names.find(pid);
    if (it == names.end()) continue;
    const std::string lowered = to_lower(it->second);
    if (pid == own || is_system_process_name(lowered)) return fail(protected_priority_text(lowered));
  }

  std::uint64_t changed = 0;
  std::string last_failure;
  for (const std::uint32_t pid : pids) {
    // Setting the class needs the first right; reading the image name for the comparison below
    // needs the second.
    auto handle =
        processes.open(pid, proc::PROCESS_SET_INFORMATION | proc::PROCESS_QUERY_LIMITED_INFORMATION);
    if (!handle) {
      last_failure = handle.error().text();
      continue;
    }
    // The id may have passed to another process since the snapshot: only the one that was
    // checked is changed.
    if (const auto it = names.find(pid); it != names.end()) {
      const auto name = image_name(**handle);
      // An unreadable or different name is skipped without touching last_failure.
      if (!name || *name != to_lower(winpath::file_name(it->second).value_or(it->second))) continue;
    }
    if (auto set = (*handle)->set_priority_class(chosen->priority_class); !set) {
      last_failure = set.error().text();
      continue;
    }
    ++changed;
  }
  // Partial success is success: one change out of three pids answers 1. An empty request ends in
  // the error below.
  if (changed >= 1) return changed;
  return fail("Não foi possível mudar a prioridade (o processo pode ser protegido ou exigir administrador). " + last_failure);
}

// Version aside, both masks passed are 0: no throttling policy is controlled by the caller, which
// returns the choice to Windows.
void reset_power_throttling(platform::Processes& processes, std::uint32_t pid) {
  auto handle = processes.open(pid, kSessionProcessAccess);
  if (!handle) return;
  (void)(*handle)->set_power_throttling(platform::PowerThrottlingState{proc::PROCESS_POWER_THROTTLING_CURRENT_VERSION, 0, 0});
}

// Windows counts suspensions, so a process suspended twice stays suspended after this one resume.
void resume_process(platform::Processes& processes, std::uint32_t pid) {
  auto handle = processes.open(pid, kSessionProcessAccess);
  if (!handle) return;
  (void)(*handle)->resume();
}

}  // namespace quorvel
