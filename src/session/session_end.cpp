// The end of a game session: everything undone, the capture stopped, the summary stored.

#include <cmath>
#include <limits>

#include "fps/presentmon.hpp"
#include "power/powercfg.hpp"
#include "session/session_monitor.hpp"
#include "session/session_recovery.hpp"

namespace quorvel {
namespace {

// A figure the summary keeps: never anything that is not a finite number.
float finite_figure(float value) {
  if (std::isnan(value)) return 0;
  if (std::isinf(value)) return value > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
  return value;
}

std::optional<float> finite_figure(std::optional<float> value) {
  if (!value) return std::nullopt;
  return finite_figure(*value);
}

FpsStats finite_stats(FpsStats stats) {
  stats.seconds = finite_figure(stats.seconds);
  stats.avgFps = finite_figure(stats.avgFps);
  stats.low1Fps = finite_figure(stats.low1Fps);
  stats.low01Fps = finite_figure(stats.low01Fps);
  stats.gpuBusy = finite_figure(stats.gpuBusy);
  stats.cpuBusy = finite_figure(stats.cpuBusy);
  return stats;
}

// Waits, on the machine's clock, until the tool has ended or the budget is spent.
bool ended_within(platform::Clock& clock, platform::ToolProcess& tool, std::chrono::milliseconds budget) {
  const auto deadline = clock.steady_now() + budget;
  while (!tool.try_wait()) {
    if (clock.steady_now() >= deadline) return false;
    clock.sleep_for(kCapturePoll);
  }
  return true;
}

// Stops the capture tool of the slot and collects its statistics, holding the slot's lock
// throughout. Every wait is bounded: a tool that ignores the stop command is terminated, and a
// tool or reader that still does not end is let go without statistics.
std::optional<FpsStats> stop_capture(platform::Machine& machine, PresentMonCaptureSlot& slot) {
  std::lock_guard lock(slot.mutex);
  if (!slot.capture) return std::nullopt;
  PresentMonCapture capture = std::move(*slot.capture);
  slot.capture.reset();
  platform::Clock& clock = machine.clock();
  if (!capture.tool->try_wait()) {
    stop_presentmon_session(machine.tools(), capture.tool_path);
    if (!ended_within(clock, *capture.tool, kCaptureStopBudget)) {
      (void)capture.tool->terminate(1);
      (void)ended_within(clock, *capture.tool, kCaptureExitBudget);
    }
  }
  return capture.reader.join_within(clock, kCaptureReaderBudget, kCapturePoll);
}

}  // namespace

SessionSummary summarize_session(const ActiveSession& session, std::uint64_t now_secs, std::optional<FpsStats> fps) {
  SessionSummary summary;
  summary.game = session.game;
  summary.startedAt = session.startedAt;
  summary.durationSecs = now_secs > session.startedAt ? now_secs - session.startedAt : 0;
  summary.frozenApps = static_cast<std::uint32_t>(session.frozen.size());
  float cpu_sum = 0;
  float peak_ram = 0;
  float gpu_sum = 0;
  std::uint32_t gpu_count = 0;
  std::uint32_t gpu_busy = 0;
  for (const SessionSample& sample : session.samples) {
    cpu_sum += finite_figure(sample.cpu);
    peak_ram = std::max(peak_ram, finite_figure(sample.ram));
    if (sample.gpu) {
      const float gpu = finite_figure(*sample.gpu);
      gpu_sum += gpu;
      ++gpu_count;
      if (gpu >= 90.0F) ++gpu_busy;
    }
  }
  const auto n = static_cast<float>(session.samples.size());
  summary.avgCpu = session.samples.empty() ? 0 : finite_figure(cpu_sum / n);
  summary.peakRam = peak_ram;
  if (gpu_count > 0) {
    summary.avgGpu = finite_figure(gpu_sum / static_cast<float>(gpu_count));
    summary.gpuBusyShare = static_cast<float>(gpu_busy) / static_cast<float>(gpu_count);
  }
  if (fps) summary.fps = finite_stats(*fps);
  summary.profileApplied = session.profileApplied;
  summary.tweaks = session.tweaks;
  return summary;
}

void end_session(SessionServices& s, ActiveSession session) {
  platform::Machine& machine = s.machine;

  for (const PendingProcess& frozen : session.frozenPids) {
    if (auto process = open_recorded_process(machine.processes(), frozen)) (void)process->resume();
  }
  for (const PendingProcess& throttled : session.ecoPids) {
    if (auto process = open_recorded_process(machine.processes(), throttled)) {
      (void)process->set_power_throttling(
          platform::PowerThrottlingState{platform::proc::PROCESS_POWER_THROTTLING_CURRENT_VERSION, 0, 0});
    }
  }
  if (session.previousPlan) (void)activate_power_plan(machine, *session.previousPlan);
  if (session.wifiMatch) {
    std::unique_ptr<platform::WlanClient> handle;
    {
      auto wifi = s.wifi.lock();
      handle = std::move(wifi->handle);
      wifi->active = false;
    }
    handle.reset();  // WlanCloseHandle: the adapters go back to Windows' settings
  }

  const std::optional<FpsStats> fps = stop_capture(machine, s.capture);
  const SessionSummary summary = summarize_session(session, session_clock_seconds(machine.clock()), fps);

  {
    auto store = s.store.lock();
    store->pending_resume.clear();
    store->pending_eco.clear();
    store->backups.erase(std::string(kSessionPlanBackupKey));
    store->sessions.insert(store->sessions.begin(), summary);
    if (store->sessions.size() > kMaxStoredSessions) store->sessions.resize(kMaxStoredSessions);
    (void)save_store(machine.files(), *store);  // a failed save reaches the file with the next one
  }
  if (s.emit) s.emit("session-ended", to_json(summary));
  if (s.after_end) s.after_end(summary);
}

void finish_session_for_exit(SessionServices& s) {
  s.gate.close();
  end_running_session(s);
}

void end_running_session(SessionServices& s) {
  std::optional<ActiveSession> ending;
  {
    auto slot = s.session.lock();
    if (*slot) {
      ending = std::move(*slot);
      slot->reset();
      s.gate.end_begins();
    }
  }
  if (ending) {
    SessionGate::EndInProgress in_progress(s.gate);
    end_session(s, std::move(*ending));
  }
  s.gate.wait_for_ends();
}

}  // namespace quorvel
