/*
 * Reopens processes by their recorded pid and name, and uses that to reverse what a session still
 * on record changed. Processes are resumed or unthrottled first, then the power plan is restored,
 * and finally the record is emptied and saved. The store stays locked throughout, so the lists and
 * the plan entry cannot change midway.
 */
#include "session/session_recovery.hpp"

#include "common/text.hpp"
#include "common/winpath.hpp"
#include "power/powercfg.hpp"
#include "session/process_control.hpp"
#include "session/session_monitor.hpp"

namespace quorvel {

std::unique_ptr<platform::ProcessHandle> open_recorded_process(platform::Processes& processes,
                                                               const PendingProcess& recorded) {
  if (recorded.exe.empty()) return nullptr;
  auto handle = processes.open(recorded.pid, kSessionProcessAccess);
  if (!handle) return nullptr;
  const auto image = (*handle)->image_path();
  if (!image) return nullptr;
  const auto name = winpath::file_name(*image);
  // Windows reuses pids: if 4120 was recorded as "chat.exe" and now runs "notes.exe", the result
  // is null, while "CHAT.EXE" still matches.
  if (!name || to_lower(*name) != to_lower(recorded.exe)) return nullptr;
  return std::move(*handle);
}

void undo_interrupted_session(platform::Machine& machine, Guarded<Store>& store) {
  auto held = store.lock();
  const auto plan = held->backups.find(std::string(kSessionPlanBackupKey));
  const bool planned = plan != held->backups.end();
  if (held->pending_resume.empty() && held->pending_eco.empty() && !planned) return;
  for (const PendingProcess& recorded : held->pending_resume) {
    if (auto process = open_recorded_process(machine.processes(), recorded)) (void)process->resume();
  }
  for (const PendingProcess& recorded : held->pending_eco) {
    // Two zero masks return the throttling decision to Windows instead of forcing it off.
    if (auto process = open_recorded_process(machine.processes(), recorded)) {
      (void)process->set_power_throttling(
          platform::PowerThrottlingState{platform::proc::PROCESS_POWER_THROTTLING_CURRENT_VERSION, 0, 0});
    }
  }
  if (planned) {
    const SortedJson& data = plan->second.data;
    const auto text = [&data](const char* key) -> std::optional<std::string> {
      if (!data.is_object() || !data.contains(key) || !data[key].is_string()) return std::nullopt;
      return data[key].get<std::string>();
    };
    const auto previous = text("previous");
    const auto session = text("session");
    // Only a well-formed GUID goes to powercfg, and only while the session's plan is still on.
    const auto previous_guid = previous ? first_guid(*previous) : std::nullopt;
    const auto session_guid = session ? first_guid(*session) : std::nullopt;
    // The previous plan's text must be the GUID alone, ignoring case; extra characters around it
    // prevent the switch.
    if (previous_guid && session_guid && *previous_guid == ascii_lower(*previous)) {
      if (const auto active = active_power_plan(machine); active && ascii_lower(*active) == *session_guid) {
        (void)activate_power_plan(machine, *previous_guid);
      }
    }
    // Dropped even if no plan was switched; `data` refers into this entry and is invalid
    // afterwards.
    held->backups.erase(plan);
  }
  held->pending_resume.clear();
  held->pending_eco.clear();
  (void)save_store(machine.files(), *held);  // a failed save leaves the record emptied in memory
}

}  // namespace quorvel
