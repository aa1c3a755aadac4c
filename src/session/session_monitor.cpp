#include "session/session_monitor.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/fatal_error.hpp"
#include "common/text.hpp"
#include "fps/presentmon.hpp"
#include "platform/clock.hpp"
#include "power/powercfg.hpp"
#include "session/fps_access.hpp"
#include "session/process_control.hpp"
#include "session/process_names.hpp"
#include "session/session_recovery.hpp"
#include "tweaks/tweak_probe.hpp"

namespace quorvel {
namespace {

// The capture tool's command line for one game process.
platform::Command capture_command(const std::string& tool, std::uint32_t game_pid) {
  platform::Command command{tool, {}, platform::CREATE_NO_WINDOW};
  command.arg("--process_id").arg(std::to_string(game_pid));
  command.arg("--output_stdout").arg("--no_console_stats").arg("--terminate_on_proc_exit").arg("--no_track_input");
  command.arg("--session_name").arg(std::string(kPresentMonSessionName)).arg("--stop_existing_session");
  return command;
}

// A figure of a sample: 0 to 100, and never anything that is not a number.
float percent_figure(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<float>(std::clamp(value, 0.0, 100.0));
}

// The plan change a start is about to make.
struct PlanChange {
  std::string previous;
  std::string session;
};

// The session's plan, when the settings ask for it and no high-performance plan is active;
// creating the plan changes nothing the user runs on yet. Any failure gives none.
std::optional<PlanChange> plan_change(platform::Machine& machine, const Settings& settings) {
  if (!settings.sessionPower || is_dual_ccd_x3d(machine)) return std::nullopt;
  const auto active = performance_plan_active(machine);
  if (!active || *active) return std::nullopt;
  auto previous = active_power_plan(machine);
  if (!previous) return std::nullopt;
  auto ours = create_performance_plan(machine);
  if (!ours) return std::nullopt;
  return PlanChange{std::move(*previous), std::move(ours->guid)};
}

Backup plan_backup(platform::Clock& clock, const PlanChange& change) {
  SortedJson data = SortedJson::object();
  data["previous"] = change.previous;
  data["session"] = change.session;
  return Backup{session_clock_seconds(clock), std::move(data)};
}

}  // namespace

// ---- The gate -----------------------------------------------------------------------------

bool SessionGate::open() {
  std::lock_guard lock(mutex_);
  return !closed_;
}

void SessionGate::close() {
  std::stop_source wake;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    wake = wake_;  // kept: every later token is stopped too
  }
  wake.request_stop();
}

std::stop_token SessionGate::wake_token() {
  std::lock_guard lock(mutex_);
  return wake_.get_token();
}

void SessionGate::nudge() {
  std::stop_source wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    wake = std::exchange(wake_, std::stop_source());
  }
  wake.request_stop();
}

void SessionGate::end_begins() {
  std::lock_guard lock(mutex_);
  ++ending_;
}

void SessionGate::end_done() {
  std::lock_guard lock(mutex_);
  --ending_;
  ended_.notify_all();
}

void SessionGate::wait_for_ends() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return ending_ <= 0; });
}

// ---- The thread ---------------------------------------------------------------------------

std::uint64_t session_clock_seconds(platform::Clock& clock) { return platform::unix_seconds(clock.now()); }

SessionMonitor::SessionMonitor(SessionServices services)
    : s_(std::move(services)), system_(SystemSnapshot::create(s_.machine)) {
  // The first sample measures the load from here.
  system_.refresh_cpu_usage(s_.machine.system_info());
}

SessionMonitor::~SessionMonitor() { close_gpu_query(); }

void SessionMonitor::run() {
  platform::Clock& clock = s_.machine.clock();
  auto due = clock.steady_now() + kSessionTickInterval;
  while (true) {
    const std::stop_token woken = s_.gate.wake_token();
    if (!s_.gate.open()) return;
    if (idle()) {
      clock.wait_for_stop(woken);
      due = clock.steady_now() + kSessionTickInterval;
      continue;
    }
    if (const auto now = clock.steady_now(); now < due) {
      // Woken early (a nudge, the exit) or not, the loop looks again before any tick.
      clock.sleep_for(std::chrono::ceil<std::chrono::milliseconds>(due - now), woken);
      continue;
    }
    try {
      tick();
    } catch (...) {
      report_current_exception();
    }
    due = clock.steady_now() + kSessionTickInterval;
  }
}

bool SessionMonitor::idle() {
  if (s_.store.lock()->settings.autoBoost) return false;
  return !*s_.session.lock();
}

void SessionMonitor::close_gpu_query() {
  if (gpu_) (void)s_.machine.counters().close_query(gpu_->query);
  gpu_.reset();
}

void SessionMonitor::tick() {
  const bool auto_boost = s_.store.lock()->settings.autoBoost;
  if (!auto_boost) {
    std::optional<ActiveSession> ending;
    {
      auto slot = s_.session.lock();
      if (*slot) {
        ending = std::move(*slot);
        slot->reset();
        s_.gate.end_begins();
      }
    }
    if (ending) {
      SessionGate::EndInProgress in_progress(s_.gate);
      end_session(s_, std::move(*ending));
    }
    return;
  }

  const std::vector<ProcessEntry> snapshot = snapshot_processes(s_.machine.processes());
  std::optional<std::string> game;
  std::uint32_t game_pid = 0;
  std::set<std::uint32_t> game_pids;  // every process of a known game, never frozen or throttled
  {
    auto map = s_.game_by_exe.lock();
    if (!map->empty()) {
      for (const ProcessEntry& row : snapshot) {
        const auto hit = map->find(to_lower(row.exe));
        if (hit == map->end()) continue;
        game_pids.insert(row.pid);
        if (!game) {
          game = hit->second;
          game_pid = row.pid;
        }
      }
    }
  }

  std::optional<ActiveSession> ending;
  {
    auto slot = s_.session.lock();
    if (!*slot && game) {
      if (s_.gate.open()) start(*slot, snapshot, *game, game_pid, game_pids);
    } else if (*slot && !game) {
      ending = std::move(*slot);
      slot->reset();
      s_.gate.end_begins();
    } else if (*slot && game) {
      sample(**slot);
    }
  }
  if (ending) {
    {
      SessionGate::EndInProgress in_progress(s_.gate);
      end_session(s_, std::move(*ending));
    }
    close_gpu_query();
  }
}

void SessionMonitor::sample(ActiveSession& session) {
  SessionSample sample;
  if (const auto memory = s_.machine.system_info().global_memory_status_ex(); memory) {
    const float total = memory->total_phys == 0 ? 1.0F : static_cast<float>(memory->total_phys);
    const float used = static_cast<float>(memory->total_phys) - static_cast<float>(memory->avail_phys);
    sample.ram = percent_figure(used / total * 100.0F);
  }
  system_.refresh_cpu_usage(s_.machine.system_info());
  sample.cpu = percent_figure(system_.global_cpu_usage());
  if (gpu_) {
    if (const auto usage = sample_gpu_usage(s_.machine.counters(), *gpu_).usage) sample.gpu = percent_figure(*usage);
  }
  session.samples.push_back(sample);
}

void SessionMonitor::start(std::optional<ActiveSession>& slot, const std::vector<ProcessEntry>& snapshot,
                           const std::string& game, std::uint32_t game_pid, const std::set<std::uint32_t>& game_pids) {
  platform::Machine& machine = s_.machine;
  const auto reached = [this](StartStep step) {
    if (s_.checkpoint) s_.checkpoint(step);
  };
  ActiveSession session;

  const Settings settings = s_.store.lock()->settings;
  const std::set<std::string> profile_exes = *s_.profile_exes.lock();
  const std::optional<std::string> game_id = s_.game_id ? s_.game_id(game) : std::nullopt;
  {
    auto store = s_.store.lock();
    session.profileApplied = game_id && store->backups.contains("game:" + *game_id);
    for (const TweakStatus& tweak : tweak_statuses(machine, *store)) {
      if (tweak.applied) session.tweaks.push_back(tweak.id);
    }
  }

  // Frame capture, only when the tool may trace the game now.
  if (auto tool = presentmon_path(machine.env()); tool) {
    if (fps_access_state(machine, *tool) == FpsAccess::ready) {
      if (auto spawned = machine.tools().spawn(capture_command(*tool, game_pid)); spawned) {
        std::shared_ptr<platform::ToolProcess> process = std::move(*spawned);
        if (auto reader = FpsReaderThread::start(process)) {
          std::lock_guard lock(s_.capture.mutex);
          // A capture still there (none is expected) is let go without stopping it.
          s_.capture.capture = PresentMonCapture{std::move(process), std::move(*tool), std::move(*reader)};
        } else {
          // No reader, no capture: the tool is not left running unread.
          (void)process->terminate(1);
        }
      }
    }
  }
  reached(StartStep::capture);

  session.game = game;
  session.startedAt = session_clock_seconds(machine.clock());

  // What the session is about to change. Never this program (whatever its file name) nor a
  // game's process; only a process whose executable can be read back, since that is how the
  // next start recognises it after a crash.
  const std::uint32_t own_pid = machine.processes().current_pid();
  const auto may_touch = [&](const ProcessEntry& row) {
    return row.pid != own_pid && !game_pids.contains(row.pid) && !is_game_or_anticheat(row.exe, profile_exes);
  };
  std::vector<PendingProcess> to_freeze;
  if (settings.sessionFreeze) {
    std::set<std::string> listed;
    for (const std::string& name : settings.freezeList) listed.insert(ascii_lower(name));
    for (const ProcessEntry& row : snapshot) {
      const std::string lowered = to_lower(row.exe);
      if (!listed.contains(ascii_lower(row.exe))) continue;
      if (is_never_freeze_name(lowered) || is_system_process_name(lowered) || is_anticheat_process(lowered)) continue;
      if (may_touch(row)) to_freeze.push_back({row.pid, row.exe});
    }
  }
  std::vector<PendingProcess> to_throttle;
  if (settings.sessionEfficiency) {
    for (const ProcessEntry& row : snapshot) {
      if (is_efficiency_app(to_lower(row.exe)) && may_touch(row)) to_throttle.push_back({row.pid, row.exe});
    }
  }
  const std::optional<PlanChange> plan = plan_change(machine, settings);

  // The record comes first: a crash from here on is undone by the next start. A record that
  // cannot be saved stops the boost: nothing is changed that a crash could leave behind.
  bool recorded = false;
  {
    auto store = s_.store.lock();
    store->pending_resume = to_freeze;
    store->pending_eco = to_throttle;
    if (plan) {
      store->backups[std::string(kSessionPlanBackupKey)] = plan_backup(machine.clock(), *plan);
    } else {
      store->backups.erase(std::string(kSessionPlanBackupKey));
    }
    recorded = save_store(machine.files(), *store).has_value();
    if (!recorded) {
      store->pending_resume.clear();
      store->pending_eco.clear();
      store->backups.erase(std::string(kSessionPlanBackupKey));
    }
  }
  reached(StartStep::crash_record);

  if (recorded) {
    for (const PendingProcess& target : to_freeze) {
      auto process = open_recorded_process(machine.processes(), target);
      if (!process || process->suspend() < 0) continue;
      if (settings.sessionTrim) (void)process->empty_working_set();
      session.frozenPids.push_back(target);
      if (std::find(session.frozen.begin(), session.frozen.end(), target.exe) == session.frozen.end()) {
        session.frozen.push_back(target.exe);
      }
      reached(StartStep::freeze);
    }
    for (const PendingProcess& target : to_throttle) {
      const bool frozen = std::any_of(session.frozenPids.begin(), session.frozenPids.end(),
                                      [&](const PendingProcess& p) { return p.pid == target.pid; });
      if (frozen) continue;
      auto process = open_recorded_process(machine.processes(), target);
      if (!process) continue;
      const platform::PowerThrottlingState eco{platform::proc::PROCESS_POWER_THROTTLING_CURRENT_VERSION,
                                               platform::proc::PROCESS_POWER_THROTTLING_EXECUTION_SPEED,
                                               platform::proc::PROCESS_POWER_THROTTLING_EXECUTION_SPEED};
      if (!process->set_power_throttling(eco)) continue;
      session.ecoPids.push_back(target);
      reached(StartStep::efficiency);
    }
    session.efficiency = static_cast<std::uint32_t>(session.ecoPids.size());

    if (plan && activate_power_plan(machine, plan->session)) {
      session.previousPlan = plan->previous;
      reached(StartStep::power_plan);
    }

    // The record narrowed to what was really changed; should this save fail, the wider record
    // only makes a later start look at a few processes more.
    {
      auto store = s_.store.lock();
      store->pending_resume = session.frozenPids;
      store->pending_eco = session.ecoPids;
      if (!session.previousPlan) store->backups.erase(std::string(kSessionPlanBackupKey));
      (void)save_store(machine.files(), *store);
    }

    if (settings.sessionWifi) {
      auto wifi = s_.wifi.lock();
      if (wifi->active) {
        session.wifiMatch = true;
      } else if (auto client = machine.net().open_wlan(platform::wlan::CLIENT_VERSION_2); client) {
        std::vector<std::string> connected;
        if (auto interfaces = (*client)->enum_interfaces(); interfaces) {
          for (const platform::WlanInterface& i : *interfaces) {
            if (i.state == platform::wlan::wlan_interface_state_connected) connected.push_back(i.guid);
          }
        }
        bool scan_off = false;
        for (const std::string& guid : connected) {
          if ((*client)->set_interface(guid, platform::wlan::wlan_intf_opcode_background_scan_enabled, false)) {
            scan_off = true;
          }
          (void)(*client)->set_interface(guid, platform::wlan::wlan_intf_opcode_media_streaming_mode, true);
        }
        if (scan_off) {
          wifi->active = true;
          wifi->handle = std::move(*client);
          session.wifiMatch = true;
        }
        // Otherwise the handle closes here, handing the adapters back.
      }
    }
    reached(StartStep::wifi);
  }

  if (s_.emit) s_.emit("session-started", to_json(session));
  reached(StartStep::announced);
  slot = std::move(session);
  reached(StartStep::published);

  // The GPU query of this session, collected once so the first sample has a base.
  auto query = open_gpu_query(machine.counters());
  close_gpu_query();
  gpu_ = std::move(query);
}

}  // namespace quorvel
