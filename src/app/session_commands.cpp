/*
 * Carries out the process, startup, game session and frame-capture commands on the shared
 * AppState. The process commands first copy the known game executables, then work with that copy,
 * under the sampler's lock where a process table or a kill needs it. Stored sessions and the
 * running one are copied out under their own locks, while the startup and capture commands pass on
 * the PC without locking here.
 */
#include "app/session_commands.hpp"

#include <set>

#include "app/app_state.hpp"
#include "fps/presentmon.hpp"
#include "lib/commands.hpp"
#include "session/fps_access.hpp"

namespace quorvel {
namespace {

// Copied and released at once: the commands never hold it while they work.
std::set<std::string> profile_exes_now(AppState& state) { return *state.profile_exes.lock(); }

}  // namespace

std::vector<ProcessGroup> list_processes_command(const CommandContext& context) {
  AppState& state = app_state(context);
  // Copied before the sampler is locked, so the two locks are never held together. A game added
  // after this line is missing from this call's table.
  const auto profile_exes = profile_exes_now(state);
  auto sampler = state.metrics.lock();
  return build_process_table(state.machine(), *sampler, profile_exes);
}

Result<KillResult> kill_processes_command(const CommandContext& context, std::vector<std::uint32_t> pids) {
  AppState& state = app_state(context);
  const auto profile_exes = profile_exes_now(state);
  auto sampler = state.metrics.lock();
  return kill_pids(state.machine(), *sampler, pids, profile_exes);
}

Result<std::uint64_t> set_process_priority_command(const CommandContext& context, std::vector<std::uint32_t> pids,
                                                   std::string level) {
  AppState& state = app_state(context);
  const auto profile_exes = profile_exes_now(state);
  // Takes no sampler lock, so a priority change need not wait for a process list or a kill in
  // progress.
  return set_process_priority(state.machine(), pids, level, profile_exes);
}

std::vector<FreezeCandidate> list_freeze_candidates_command(const CommandContext& context) {
  AppState& state = app_state(context);
  const auto profile_exes = profile_exes_now(state);
  // Declared outside the block so that the table outlives the sampler's guard.
  std::vector<ProcessGroup> table;
  {
    auto sampler = state.metrics.lock();
    table = build_process_table(state.machine(), *sampler, profile_exes);
  }
  // Locked only once the block above has released the sampler, so no lock order between the two
  // has to be kept. The guard stays until the return because the freeze list is read in place.
  const auto store = state.store.lock();
  return freeze_candidates(table, store->settings.freezeList);
}

std::vector<StartupItem> list_startup_command(const CommandContext& context) {
  return list_startup_entries(app_state(context).machine());
}

Status set_startup_enabled_command(const CommandContext& context, std::string id, bool enabled) {
  return set_startup_enabled(app_state(context).machine(), id, enabled);
}

std::vector<SessionSummary> list_sessions_command(const CommandContext& context) {
  // The temporary guard lives to the end of the return statement, so the list is copied while
  // still locked.
  return app_state(context).store.lock()->sessions;
}

std::optional<ActiveSession> get_session_command(const CommandContext& context) {
  return *app_state(context).session.lock();
}

std::string get_fps_access_command(const CommandContext& context) {
  platform::Machine& machine = app_state(context).machine();
  std::optional<std::string> tool;
  // A failed lookup leaves the tool empty, and the state is still worked out from that instead of
  // the command failing.
  if (auto path = presentmon_path(machine.env())) tool = std::move(*path);
  return std::string(fps_access_text(fps_access_state(machine, tool)));
}

Result<std::string> enable_fps_capture_command(const CommandContext& context) {
  return enable_fps_capture(app_state(context).machine());
}

void register_session_commands(CommandTable& table) {
  table.set_frame<&list_sessions_command>("list_sessions");
  table.set_frame<&get_session_command>("get_session");
  table.set_frame<&get_fps_access_command>("get_fps_access");
  table.set_frame<&enable_fps_capture_command>("enable_fps_capture");
  table.set_frame<&list_processes_command>("list_processes");
  table.set_frame<&kill_processes_command>("kill_processes");
  table.set_frame<&set_process_priority_command>("set_process_priority");
  table.set_frame<&list_freeze_candidates_command>("list_freeze_candidates");
  table.set_frame<&list_startup_command>("list_startup");
  table.set_frame<&set_startup_enabled_command>("set_startup_enabled");
}

}  // namespace quorvel
