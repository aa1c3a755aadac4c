#pragma once

// The game session: while a known game runs the program freezes the background programs the
// user chose, puts everyday applications into efficiency mode, switches to its own
// high-performance power plan, keeps the Wi-Fi adapter from scanning, measures frames with the
// capture tool and samples CPU, memory and GPU every 5 seconds; when no known game runs any
// more (or auto boost is switched off, or the program exits) it undoes all of it and stores a
// summary.
//
// Everything a session changes in other processes and the power plan it leaves is written to
// the state file before the change is made, so that the next start undoes it after a crash or a
// kill (`undo_interrupted_session`). The Wi-Fi settings need no record: Windows drops them with
// the process that made them.
//
// Locks: `session` is the outer lock of a start and of a sample; while holding it the thread
// takes, one at a time, the Store, the executable set, the game list (through `game_id`), the
// capture slot, the Wi-Fi slot and the page's event channel. The Store and the executable map
// are read before `session` is taken. An end never runs under `session`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "fps/presentmon.hpp"
#include "hardware/gpu_usage.hpp"
#include "hardware/system_snapshot.hpp"
#include "lib/guarded.hpp"
#include "lib/session_summary.hpp"
#include "lib/state_store.hpp"
#include "net/wifi_match.hpp"
#include "platform/machine.hpp"
#include "session/active_session.hpp"
#include "session/process_snapshot.hpp"

namespace quorvel {

inline constexpr std::chrono::seconds kSessionTickInterval{5};
// The summaries kept, newest first.
inline constexpr std::size_t kMaxStoredSessions = 100;
// The Store's record of the power plan a running session switched from: a Backup whose data is
// {"previous": GUID, "session": GUID} (the plan to restore, the plan the session made active).
inline constexpr std::string_view kSessionPlanBackupKey = "session:power_plan";

// How long an end waits for the capture tool: after the stop command, then after terminating
// it, then for its reader. Whatever the tool does, an end (and so an exit) is over within these.
inline constexpr std::chrono::milliseconds kCaptureStopBudget{5000};
inline constexpr std::chrono::milliseconds kCaptureExitBudget{2000};
inline constexpr std::chrono::milliseconds kCaptureReaderBudget{2000};
inline constexpr std::chrono::milliseconds kCapturePoll{100};

// Keeps sessions from starting once the program has begun to exit, lets the exit wait for an
// end that the session thread has in progress, and wakes the session thread when either the
// exit begins or something it decides on changes. Its lock is taken alone, or inside `session`.
class SessionGate {
 public:
  // False once `close` was called.
  [[nodiscard]] bool open();
  // The exit path begins: no session starts from now on, and the session thread wakes.
  void close();
  // What the session thread sleeps on: stopped once the gate closes, or by the next `nudge`.
  // Taken before the thread looks at what it decides on, so a change made after that look
  // still ends the sleep that follows it.
  [[nodiscard]] std::stop_token wake_token();
  // Something the session thread decides on changed (the settings): it looks again now.
  void nudge();
  // An end taken out of `session` (call while still holding it) and its completion.
  void end_begins();
  void end_done();
  // Returns once no end is in progress.
  void wait_for_ends();

  // Marks the end of an end when it goes out of scope, however the end went.
  class EndInProgress {
   public:
    explicit EndInProgress(SessionGate& gate) : gate_(gate) {}
    ~EndInProgress() { gate_.end_done(); }
    EndInProgress(const EndInProgress&) = delete;
    EndInProgress& operator=(const EndInProgress&) = delete;

   private:
    SessionGate& gate_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool closed_ = false;
  int ending_ = 0;
  std::stop_source wake_;
};

// The steps of a start after which something is in place that a crash must not leave behind.
enum class StartStep {
  capture,        // the capture tool started (or not)
  crash_record,   // the processes to change and the plan to restore are saved
  freeze,         // one process frozen
  efficiency,     // one process in efficiency mode
  power_plan,     // the session's plan active
  wifi,           // the Wi-Fi match mode set
  announced,      // "session-started" sent
  published,      // the session in its slot
};

// What a session works with, handed in by the application.
struct SessionServices {
  platform::Machine& machine;
  Guarded<Store>& store;
  Guarded<std::optional<ActiveSession>>& session;
  Guarded<std::map<std::string, std::string>>& game_by_exe;  // lower-case exe -> game name
  Guarded<std::set<std::string>>& profile_exes;              // lower-case exe names of games
  Guarded<WifiMatch>& wifi;
  PresentMonCaptureSlot& capture;
  SessionGate& gate;
  // The id of the first listed game with exactly this display name (taking the game list's lock
  // itself); none when no listed game has it.
  std::function<std::optional<std::string>(const std::string& game)> game_id;
  // Sends an event to the page; a failure is ignored.
  std::function<void(std::string_view event, const Json& payload)> emit;
  // The drift hook, called once per ended session after its summary was stored and announced,
  // holding no lock: (the stored summary) -> nothing. It looks for settings the game rewrote
  // since its optimization and sends "game-drift" when the user has not dismissed them.
  std::function<void(const SessionSummary& summary)> after_end;
  // For tests: called after each step of a start, holding `session`. A throw ends the start
  // there, with nothing undone, as a kill at that moment would.
  std::function<void(StartStep step)> checkpoint;
};

// The session thread's state: its own processor-load picture and the GPU query of the running
// (or last) session.
class SessionMonitor {
 public:
  explicit SessionMonitor(SessionServices services);
  ~SessionMonitor();
  SessionMonitor(const SessionMonitor&) = delete;
  SessionMonitor& operator=(const SessionMonitor&) = delete;

  // One pass: auto boost off ends a running session; otherwise a known game running starts a
  // session or samples the running one, and none running ends it.
  void tick();

  // The thread's body: waits 5 seconds on the machine's clock, runs a tick, and so on until the
  // exit path closes the gate, which ends the wait at once; then returns. While auto boost is off
  // and no session runs a tick has nothing to do: the thread then sleeps until the gate closes
  // or is nudged, and ticks again 5 seconds after it woke to auto boost. Nothing else wakes it.
  // A tick that fails unexpectedly is reported to the crash log and the next one runs as usual.
  void run();

 private:
  // Auto boost is off and no session runs.
  [[nodiscard]] bool idle();

  SessionServices s_;
  SystemSnapshot system_;
  std::optional<GpuQuery> gpu_;

  void start(std::optional<ActiveSession>& slot, const std::vector<ProcessEntry>& snapshot, const std::string& game,
             std::uint32_t game_pid, const std::set<std::uint32_t>& game_pids);
  void sample(ActiveSession& session);
  void close_gpu_query();
};

// Ends a session already taken out of its slot: resumes the frozen processes, gives the
// throttled ones their efficiency mode back, restores the power plan and the Wi-Fi, stops the
// capture tool (within its budgets), stores the summary (newest first, at most 100; the crash
// record emptied), announces it and calls the drift hook. Never fails; blocks for as long as the
// capture tool takes to stop.
void end_session(SessionServices& services, ActiveSession session);

// Ends the running session here (if any) and waits for an end that the session thread has in
// progress. Returns when nothing of a session is left; a later tick may start a new one.
void end_running_session(SessionServices& services);

// The exit path: no session starts any more (the session thread returns), then
// `end_running_session`.
void finish_session_for_exit(SessionServices& services);

// The summary of a session ending at `now_secs` (Unix seconds) with these frame statistics.
[[nodiscard]] SessionSummary summarize_session(const ActiveSession& session, std::uint64_t now_secs,
                                               std::optional<FpsStats> fps);

// The wall clock in whole Unix seconds; 0 before 1970.
[[nodiscard]] std::uint64_t session_clock_seconds(platform::Clock& clock);

}  // namespace quorvel
