/*
 * Drives the whole life of a game session on a simulated PC: a tick finds a known game, freezes or
 * throttles other programs, switches the power plan, tunes Wi-Fi and starts a frame capture, and a
 * later tick undoes it all and stores a summary. Rig owns the PC and the shared state that the
 * monitor and the exit path both work on. Time is the PC's own clock, so a test advances it before
 * a tick. Kills are played by throwing from a checkpoint, followed by a start-up that works from
 * the state file. Later tests run the monitor's thread and check the arithmetic of the summaries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <map>
#include <thread>

#include "fps/presentmon_csv.hpp"
#include "power/powercfg.hpp"
#include "session/session_monitor.hpp"
#include "session/session_recovery.hpp"
#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kDataDir = "C:\\Users\\Ana\\AppData\\Roaming\\com.quorvel.desktop";
// The tool sits in the same folder as the program's own executable. Tests that must not wait on a
// capture erase this path from the machine's files.
constexpr const char* kTool = "C:\\Ferramentas\\Quorvel\\presentmon.exe";
constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* kWifiGuid = "{C1E84B07-2F6D-4E39-8B5A-91D7E6A0C2F3}";
// The two adapter settings a session changes: during a session scanning reads false and streaming
// reads true, and outside one both read as unset.
constexpr std::uint32_t kScan = platform::wlan::wlan_intf_opcode_background_scan_enabled;
constexpr std::uint32_t kStreaming = platform::wlan::wlan_intf_opcode_media_streaming_mode;

json process(std::uint32_t pid, const std::string& exe, const std::string& folder = "C:\\Programas") {
  return {{"pid", pid}, {"exe", exe}, {"path", folder + "\\" + exe}};
}

// A laptop on Wi-Fi whose user may capture frames, running the programs a session decides about.
// The program itself runs as "meuapp.exe", a name no list knows.
json session_machine() {
  // Group S-1-5-32-559 is Windows' Performance Log Users; the user's membership, with the tool
  // present under "files", is what lets a capture start.
  return {
      {"user", {{"name", "Ana"}, {"sid", "S-1-5-21-1-2-3-1001"}}},
      {"local_groups", {{"S-1-5-32-559", {"S-1-5-21-1-2-3-1001"}}}},
      {"app", {{"exe", "C:\\Ferramentas\\Quorvel\\meuapp.exe"}}},
      {"power",
       {{"plans",
         {{{"guid", kBalanced}, {"name", "Equilibrado"}},
          {{"guid", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"}, {"name", "Alto desempenho"}}}},
        {"active", kBalanced}}},
      {"net",
       {{"adapters",
         {{{"guid", kWifiGuid}, {"name", "Wi-Fi"}, {"if_index", 18}, {"if_type", 71}, {"up", true}},
          {{"guid", "{7A3F5C2E-9B41-4D8A-A6E1-3C52D0B8F914}"}, {"name", "Ethernet"}, {"if_index", 12},
           {"if_type", 6}, {"up", false}}}}}},
      {"files", {{kTool, {{"size", 1024}}}}},
      {"presentmon", {{"pattern", {{"frame_ms", 10.0}, {"jitter_ms", 0.5}, {"hitch_every", 0}}}}},
      {"processes",
       {{"running",
         {process(900, "svchost.exe", "C:\\Windows\\System32"), process(1100, "OneDrive.exe"),
          process(1104, "Dropbox.exe"), process(1108, "Dropbox.exe"), process(1200, "chrome.exe"),
          process(1204, "Spotify.exe"), process(1300, "Discord.exe"), process(1304, "notes_anticheat.exe"),
          process(1400, "slack.exe")}}}},
  };
}

// The default value stands for an untouched process, which is what Rig::changed() filters on. A
// new field needs a default with that same meaning.
struct ProcessState {
  std::uint32_t suspended = 0;
  bool throttled = false;
  bool operator==(const ProcessState&) const = default;
};

// Lets a failed comparison of state maps print readable values instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ProcessState& s) {
  return out << "{suspended " << s.suspended << ", throttled " << s.throttled << "}";
}

// Thrown from a checkpoint to cut a start short. It does not derive from std::exception, so a
// handler for that type would not swallow it.
struct Killed {};

// The session area on a test PC, with the application's parts as plain values.
struct Rig {
  // Declared first, so it is destroyed last: the members below, the monitor among them, go away
  // while the PC still exists.
  testing::TestPc pc;
  Guarded<Store> store;
  Guarded<std::optional<ActiveSession>> session;
  Guarded<std::map<std::string, std::string>> game_by_exe{
      std::map<std::string, std::string>{{"cs2.exe", "Counter-Strike 2"}, {"dota2.exe", "Dota 2"}}};
  // Wider than the game map: it also holds "gamehelper.exe", which starts no session because only
  // the map names games.
  Guarded<std::set<std::string>> profile_exes{std::set<std::string>{"cs2.exe", "dota2.exe", "gamehelper.exe"}};
  Guarded<WifiMatch> wifi;
  PresentMonCaptureSlot capture;
  SessionGate gate;
  std::map<std::string, std::string> game_ids{{"Counter-Strike 2", "steam:730"}};
  // Guards events and drift_checks, which the callbacks may fill from a ticking or exiting thread
  // while the test runs on its own.
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> events;
  std::vector<SessionSummary> drift_checks;
  // Called at the steps of a start, on the thread that ticks. A test may throw from it to play a
  // kill, or block in it to hold the start halfway.
  std::function<void(StartStep)> checkpoint;
  std::function<void()> in_drift_hook;
  std::optional<SessionMonitor> monitor;

  // The order matters: the data folder must exist before the store is saved, adjust runs after the
  // defaults so that it can override them, and the monitor is made last, over a store that is
  // already filled.
  explicit Rig(const json& machine = session_machine(), const std::function<void(Settings&)>& adjust = {})
      : pc(machine) {
    EXPECT_TRUE(pc->files().create_dir_all(kDataDir));
    Store loaded = load_store(*pc, kDataDir);
    loaded.settings.autoBoost = true;
    loaded.settings.sessionFreeze = true;
    loaded.settings.sessionPower = true;
    // Mixes names that may be frozen, one of them in odd case, with names that must be refused
    // even though the user listed them: a chat program, a system process, an anti-cheat, a game
    // and the program itself.
    loaded.settings.freezeList = {"onedrive.EXE", "Dropbox.exe", "discord.exe", "svchost.exe", "notes_anticheat.exe",
                                  "cs2.exe", "meuapp.exe"};
    if (adjust) adjust(loaded.settings);
    (void)save_store(pc->files(), loaded);  // a PC whose state file cannot be written stays in memory
    *store.lock() = std::move(loaded);
    monitor.emplace(services());
  }

  ~Rig() {
    // A capture left running (a "killed" start) is stopped so its reader ends before the PC.
    drop_capture();
  }

  // The callbacks capture this, so the Rig must stay where it is and outlive the result. Each call
  // gives a new bundle over the same state, which is how a test plays the exit command beside the
  // monitor.
  SessionServices services() {
    return SessionServices{
        .machine = *pc,
        .store = store,
        .session = session,
        .game_by_exe = game_by_exe,
        .profile_exes = profile_exes,
        .wifi = wifi,
        .capture = capture,
        .gate = gate,
        .game_id = [this](const std::string& game) -> std::optional<std::string> {
          const auto it = game_ids.find(game);
          if (it == game_ids.end()) return std::nullopt;
          return it->second;
        },
        .emit =
            [this](std::string_view event, const Json& payload) {
              std::lock_guard lock(mutex);
              events.emplace_back(std::string(event), payload);
            },
        .after_end =
            [this](const SessionSummary& summary) {
              {
                std::lock_guard lock(mutex);
                drift_checks.push_back(summary);
              }
              // Runs after the lock is released, because the hook may block on a future; holding
              // the mutex there would stall an emit or event_names() on another thread.
              if (in_drift_hook) in_drift_hook();
            },
        .checkpoint =
            [this](StartStep step) {
              if (checkpoint) checkpoint(step);
            },
    };
  }

  std::uint32_t start_game(const std::string& exe, std::optional<std::uint32_t> pid = {}) {
    json desc = process(pid.value_or(0), exe, "D:\\Jogos");
    // Without a pid the key is removed, not left at 0, so the simulated PC assigns one itself. The
    // caller learns it from the return value.
    if (!pid) desc.erase("pid");
    auto started = pc->sim_processes().start(platform::sim::process_launch_from_description(desc, "test"));
    EXPECT_TRUE(started);
    return *started;
  }
  void end_game(std::uint32_t pid) { EXPECT_TRUE(pc->sim_processes().end(pid, 0)); }

  void tick() { monitor->tick(); }
  void tick_after(std::chrono::seconds wait) {
    pc.clock().advance(wait);
    tick();
  }
  // A tick that ends a session with a capture: its stop waits on the machine's clock.
  void ending_tick_after(std::chrono::seconds wait) {
    pc.clock().advance(wait);
    testing::with_clock_moving(pc.clock(), [this] { tick(); });
  }

  void drop_capture() {
    // The capture is taken out under the lock but ended outside it, so the slot's mutex is not
    // held while the join waits.
    std::optional<PresentMonCapture> left;
    {
      std::lock_guard lock(capture.mutex);
      left = std::move(capture.capture);
      // A moved-from optional still holds a value, so this reset is what marks the slot empty. It
      // also makes a second call harmless, such as the destructor's after a test's own.
      capture.capture.reset();
    }
    if (!left) return;
    (void)left->tool->terminate(1);
    testing::with_clock_moving(pc.clock(), [&] { (void)left->reader.join(); });
  }

  std::map<std::uint32_t, ProcessState> states() {
    std::map<std::uint32_t, ProcessState> out;
    for (const auto& v : pc->sim_processes().view()) out[v.process.pid] = {v.process.suspend_count, v.process.throttled};
    return out;
  }
  // The processes a session changed, by id.
  std::map<std::uint32_t, ProcessState> changed() {
    // An empty result means that no process is left suspended or throttled, which the tests use as
    // proof of a full undo.
    std::map<std::uint32_t, ProcessState> out;
    for (const auto& [pid, state] : states()) {
      if (state != ProcessState{}) out[pid] = state;
    }
    return out;
  }
  // The "?" equals no plan's guid, nor the empty string quorvel_plan() gives when there is no such
  // plan, so two failed lookups cannot compare as equal.
  std::string active_plan() { return active_power_plan(*pc).value_or("?"); }
  std::optional<bool> wlan(std::uint32_t opcode) { return pc->sim_net().wlan_setting(kWifiGuid, opcode); }
  // Reads the file back rather than the store in memory, so it shows what would survive a kill.
  Store saved() { return load_store(*pc, kDataDir); }
  std::vector<std::string> event_names() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events) out.push_back(name);
    return out;
  }
  // Searches from the newest event back and gives a null JSON value when no event has that name.
  Json last_event(const std::string& name) {
    std::lock_guard lock(mutex);
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    return nullptr;
  }
  std::string quorvel_plan() {
    for (const PowerPlan& p : list_power_plans(*pc).value_or(std::vector<PowerPlan>{})) {
      if (p.name == kQuorvelPlanName) return p.guid;
    }
    return "";
  }
};

// Discord (1300) and notes_anticheat (1304) are absent although the freeze list names them, as is
// svchost (900). Each process gets one treatment at most, frozen or throttled, not both.
const std::map<std::uint32_t, ProcessState> kBoosted = {
    {1100, {1, false}},  // OneDrive: in the freeze list (any case) and an efficiency app: only frozen
    {1104, {1, false}},  // both Dropbox processes frozen
    {1108, {1, false}},
    {1200, {0, true}},   // chrome and Spotify in efficiency mode
    {1204, {0, true}},
    {1400, {0, true}},   // slack: an efficiency app, not in this freeze list
};

TEST(SessionMonitor, AGameStartsSamplesAndEndsASessionThatUndoesEverything) {
  Rig rig;
  rig.tick();
  EXPECT_FALSE(*rig.session.lock()) << "no known game runs yet";

  const std::uint32_t game = rig.start_game("cs2.exe", 4000);
  rig.pc.clock().advance(5s);
  // Read just before the tick. The simulated clock does not move while a start runs, so the
  // session's start time can be compared for equality.
  const auto started_at = session_clock_seconds(rig.pc.clock());
  rig.tick();

  // Started: what was decided is in place, on the PC and in the state file.
  {
    const auto running = rig.session.lock();
    ASSERT_TRUE(*running);
    const ActiveSession& s = **running;
    EXPECT_EQ(s.game, "Counter-Strike 2");
    EXPECT_EQ(s.startedAt, started_at);
    // Names appear once each, spelled as the running process spells them rather than as the freeze
    // list does. Three frozen processes give two names here, while pending_resume below holds all
    // three pids.
    EXPECT_EQ(s.frozen, (std::vector<std::string>{"OneDrive.exe", "Dropbox.exe"}));
    EXPECT_EQ(s.efficiency, 3u);
    EXPECT_TRUE(s.wifiMatch);
    EXPECT_EQ(s.previousPlan, kBalanced);
    // The tick that starts a session takes no sample; the two ticks further down give exactly two.
    EXPECT_TRUE(s.samples.empty());
  }
  EXPECT_EQ(rig.changed(), kBoosted);
  EXPECT_EQ(rig.active_plan(), rig.quorvel_plan());
  EXPECT_EQ(rig.wlan(kScan), false);
  EXPECT_EQ(rig.wlan(kStreaming), true);
  EXPECT_TRUE(rig.wifi.lock()->active);
  {
    std::lock_guard lock(rig.capture.mutex);
    ASSERT_TRUE(rig.capture.capture);
    EXPECT_EQ(rig.capture.capture->tool_path, kTool);
  }
  const Store record = rig.saved();
  EXPECT_EQ(record.pending_resume,
            (std::vector<PendingProcess>{{1100, "OneDrive.exe"}, {1104, "Dropbox.exe"}, {1108, "Dropbox.exe"}}));
  EXPECT_EQ(record.pending_eco,
            (std::vector<PendingProcess>{{1200, "chrome.exe"}, {1204, "Spotify.exe"}, {1400, "slack.exe"}}));
  ASSERT_TRUE(record.backups.contains(std::string(kSessionPlanBackupKey)));
  // Both guids are recorded. The session's own plan must be known later, so that an undo can tell
  // it from a plan the user has chosen in the meantime.
  EXPECT_EQ(record.backups.at(std::string(kSessionPlanBackupKey)).data,
            SortedJson({{"previous", kBalanced}, {"session", rig.quorvel_plan()}}));
  EXPECT_EQ(rig.event_names(), (std::vector<std::string>{"session-started"}));
  // Compared as text, so the key order and number formats of the event are fixed here too, not
  // only its values.
  EXPECT_EQ(dump_compact(rig.last_event("session-started")),
            R"({"game":"Counter-Strike 2","startedAt":)" + std::to_string(started_at) +
                R"(,"frozen":["OneDrive.exe","Dropbox.exe"],"efficiency":3,"wifiMatch":true})");

  // Samples, one per tick.
  rig.tick_after(5s);
  rig.tick_after(5s);
  {
    const auto running = rig.session.lock();
    ASSERT_EQ((*running)->samples.size(), 2u);
    for (const SessionSample& s : (*running)->samples) {
      EXPECT_GE(s.cpu, 0.0F);
      EXPECT_LE(s.cpu, 100.0F);
      EXPECT_GT(s.ram, 0.0F);
      EXPECT_LE(s.ram, 100.0F);
    }
  }

  // The game exits: the next tick ends the session.
  rig.end_game(game);
  // The session was started by the tick after the first 5 s. Two sampling ticks and this one make
  // 15 s, and stopping the capture moves the clock further, hence the range of 15 to 25 s below.
  rig.ending_tick_after(5s);
  EXPECT_FALSE(*rig.session.lock());
  EXPECT_TRUE(rig.changed().empty()) << "every process resumed and out of efficiency mode";
  EXPECT_EQ(rig.active_plan(), kBalanced);
  // Unset, not merely switched back to the opposite value: the session leaves no setting of its
  // own on the adapter.
  EXPECT_EQ(rig.wlan(kScan), std::nullopt);
  EXPECT_EQ(rig.wlan(kStreaming), std::nullopt);
  EXPECT_FALSE(rig.wifi.lock()->active);
  EXPECT_FALSE(rig.capture.capture);

  const Store after = rig.saved();
  EXPECT_TRUE(after.pending_resume.empty());
  EXPECT_TRUE(after.pending_eco.empty());
  EXPECT_FALSE(after.backups.contains(std::string(kSessionPlanBackupKey)));
  ASSERT_EQ(after.sessions.size(), 1u);
  const SessionSummary& summary = after.sessions.front();
  EXPECT_EQ(summary.game, "Counter-Strike 2");
  EXPECT_EQ(summary.startedAt, started_at);
  EXPECT_GE(summary.durationSecs, 15u);
  EXPECT_LE(summary.durationSecs, 25u);
  EXPECT_EQ(summary.frozenApps, 2u);
  EXPECT_EQ(summary.peakRam, std::max(after.sessions.front().peakRam, 0.0F));
  EXPECT_GT(summary.peakRam, 0.0F);
  EXPECT_FALSE(summary.profileApplied);
  ASSERT_TRUE(summary.fps);
  EXPECT_GT(summary.fps->frames, 400u);  // 10 ms frames from the warm-up (5 s) to the game's exit (10 s)
  EXPECT_NEAR(summary.fps->avgFps, 100.0, 2.0);
  EXPECT_TRUE(summary.fps->gpuBusy);
  EXPECT_EQ(rig.event_names(), (std::vector<std::string>{"session-started", "session-ended"}));
  // The event carries the same summary that was stored, and the after_end callback received it as
  // well.
  EXPECT_EQ(rig.last_event("session-ended"), to_json(summary));
  ASSERT_EQ(rig.drift_checks.size(), 1u);
  EXPECT_EQ(rig.drift_checks.front(), summary);

  // Nothing runs any more: the ticks do nothing.
  rig.tick_after(5s);
  EXPECT_FALSE(*rig.session.lock());
  EXPECT_EQ(rig.saved().sessions.size(), 1u);
}

TEST(SessionMonitor, OptionsDecideWhatAStartChanges) {
  struct Row {
    const char* name;
    std::function<void(Settings&)> adjust;
    std::map<std::uint32_t, ProcessState> changed;
    bool plan_switched;
    bool wifi;
  };
  // Each row changes the Rig's default options, under which freezing and the power plan are on.
  // The second row shows that freezing takes precedence: with it off, OneDrive and both Dropbox
  // processes are throttled instead.
  const Row rows[] = {
      {"freeze and efficiency off: nothing touched, the lists still written (empty)",
       [](Settings& s) {
         s.sessionFreeze = false;
         s.sessionEfficiency = false;
       },
       {},
       true,
       true},
      {"efficiency alone takes OneDrive and Dropbox too",
       [](Settings& s) { s.sessionFreeze = false; },
       {{1100, {0, true}}, {1104, {0, true}}, {1108, {0, true}}, {1200, {0, true}}, {1204, {0, true}}, {1400, {0, true}}},
       true,
       true},
      {"no power plan, no Wi-Fi",
       [](Settings& s) {
         s.sessionPower = false;
         s.sessionWifi = false;
       },
       kBoosted,
       false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig(session_machine(), row.adjust);
    rig.start_game("cs2.exe");
    rig.tick();
    ASSERT_TRUE(*rig.session.lock());
    EXPECT_EQ(rig.changed(), row.changed);
    EXPECT_EQ(rig.active_plan() != kBalanced, row.plan_switched);
    EXPECT_EQ(rig.wlan(kScan).has_value(), row.wifi);
    EXPECT_EQ((*rig.session.lock())->wifiMatch, row.wifi);
    const Store record = rig.saved();
    // Every changed process is recorded in one of the two lists and none in both. With kBoosted
    // that is 3 + 3 = 6; with efficiency alone it is 0 + 6.
    EXPECT_EQ(record.pending_resume.size() + record.pending_eco.size(), row.changed.size());
    rig.drop_capture();
  }
}

TEST(SessionMonitor, NeverTouchesGamesAntiCheatWindowsOrItself) {
  // Every one of these is in the freeze list; none may be frozen.
  Rig rig(session_machine(), [](Settings& s) { s.sessionEfficiency = false; });
  // The freeze list holds the program's own executable name, so this pid shows that the session
  // leaves its own process alone even when told to freeze that name.
  const std::uint32_t own = rig.pc->processes().current_pid();
  rig.tick();
  const std::uint32_t game = rig.start_game("cs2.exe");
  rig.tick();
  const auto changed = rig.changed();
  for (const std::uint32_t pid : {900u, 1300u, 1304u, game, own}) {
    SCOPED_TRACE(pid);
    EXPECT_FALSE(changed.contains(pid));
  }
  EXPECT_EQ(changed.size(), 3u);  // OneDrive and the two Dropbox processes
  rig.drop_capture();
}

TEST(SessionMonitor, ADetectedGameOutsideTheProfileSetIsNeverThrottled) {
  // A game of the executable map that the profile set does not hold, which is also an everyday
  // application's name: the session never slows the game it runs for.
  Rig rig(session_machine(), [](Settings& s) { s.sessionFreeze = false; });
  *rig.game_by_exe.lock() = {{"chrome.exe", "Jogo no navegador"}};
  // Chrome already runs as pid 1200, so the first tick starts a session for it. It is not in the
  // profile set and would otherwise be throttled, as in kBoosted; Spotify (1204) still is, which
  // proves that efficiency mode was at work.
  rig.tick();
  ASSERT_TRUE(*rig.session.lock());
  EXPECT_EQ((*rig.session.lock())->game, "Jogo no navegador");
  EXPECT_FALSE(rig.changed().contains(1200));
  EXPECT_TRUE(rig.changed().contains(1204));
  rig.drop_capture();
}

TEST(SessionMonitor, AutoBoostOffEndsTheSessionAndStartsNone) {
  Rig rig;
  rig.start_game("cs2.exe");
  rig.tick();
  ASSERT_TRUE(*rig.session.lock());
  rig.tick_after(5s);

  // Changed in memory while the game keeps running, so the end that follows comes from the setting
  // and not from the game's exit.
  rig.store.lock()->settings.autoBoost = false;
  rig.ending_tick_after(5s);
  EXPECT_FALSE(*rig.session.lock());
  EXPECT_TRUE(rig.changed().empty());
  EXPECT_EQ(rig.active_plan(), kBalanced);
  EXPECT_EQ(rig.saved().sessions.size(), 1u);

  rig.tick_after(5s);  // the game still runs
  EXPECT_FALSE(*rig.session.lock());
  EXPECT_TRUE(rig.changed().empty());
}

TEST(SessionMonitor, ASwitchToAnotherKnownGameKeepsTheFirstSession) {
  Rig rig;
  const std::uint32_t cs2 = rig.start_game("cs2.exe", 4000);
  // Both games run before the first tick. The session takes one name and keeps it for good, while
  // either known game is enough to keep it going.
  const std::uint32_t dota = rig.start_game("dota2.exe", 4004);
  rig.tick();
  ASSERT_TRUE(*rig.session.lock());
  EXPECT_EQ((*rig.session.lock())->game, "Counter-Strike 2") << "the first in the snapshot's order";
  EXPECT_TRUE((*rig.session.lock())->profileApplied == false);

  rig.end_game(cs2);
  // cs2.exe is gone but dota2.exe is a known game too, so this tick takes a sample instead of
  // ending the session.
  rig.tick_after(5s);
  ASSERT_TRUE(*rig.session.lock());
  EXPECT_EQ((*rig.session.lock())->game, "Counter-Strike 2");
  EXPECT_EQ((*rig.session.lock())->samples.size(), 1u);

  rig.end_game(dota);
  rig.ending_tick_after(5s);
  EXPECT_FALSE(*rig.session.lock());
  ASSERT_EQ(rig.saved().sessions.size(), 1u);
  EXPECT_EQ(rig.saved().sessions.front().game, "Counter-Strike 2");
  // Two waits of 5 s are the least it can last. The capture's stop may add to that, so only the
  // lower bound is checked.
  EXPECT_EQ(rig.saved().sessions.front().durationSecs >= 10, true);
}

TEST(SessionMonitor, TheStartReadsTheGamesAppliedStateAndTheTweaks) {
  Rig rig;
  // The key is "game:" followed by the id that the game_id callback gives for Counter-Strike 2,
  // here "steam:730". A backup under it is what marks the game's profile as applied.
  rig.store.lock()->backups["game:steam:730"] = Backup{1, SortedJson::object()};
  rig.start_game("cs2.exe");
  rig.tick();
  ASSERT_TRUE(*rig.session.lock());
  EXPECT_TRUE((*rig.session.lock())->profileApplied);
  // The session's own plan is not a tweak; whatever the probe finds applied is listed.
  for (const std::string& id : (*rig.session.lock())->tweaks) EXPECT_FALSE(id.empty());
  rig.drop_capture();
}

TEST(SessionMonitor, APlanAlreadyFastOrARecordThatCannotBeSavedLeavesThePlanAlone) {
  {
    SCOPED_TRACE("High performance already active");
    json machine = session_machine();
    machine["power"]["active"] = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
    Rig rig(machine);
    rig.start_game("cs2.exe");
    rig.tick();
    ASSERT_TRUE(*rig.session.lock());
    // No previous plan and no backup are recorded, so the end of the session has nothing to switch
    // back.
    EXPECT_EQ((*rig.session.lock())->previousPlan, std::nullopt);
    EXPECT_EQ(rig.active_plan(), "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
    EXPECT_FALSE(rig.saved().backups.contains(std::string(kSessionPlanBackupKey)));
    rig.drop_capture();
  }
  {
    SCOPED_TRACE("the state file cannot be written: no boost at all");
    json machine = session_machine();
    // The state file is written by way of this temporary file, so making its writes fail with code
    // 5 makes each save fail, the one in Rig's constructor included.
    machine["files"][std::string(kDataDir) + "\\quorvel-state.tmp"] = {{"text", ""}, {"fail", {{"write", 5}}}};
    Rig rig(machine);
    rig.start_game("cs2.exe");
    rig.tick();
    ASSERT_TRUE(*rig.session.lock()) << "the session still runs, to measure the game";
    // A change is made only once its undo record is on disk. Without that record a kill would
    // leave frozen programs that no later start-up knows about, so processes, plan and Wi-Fi all
    // stay as they were.
    EXPECT_TRUE(rig.changed().empty());
    EXPECT_EQ(rig.active_plan(), kBalanced);
    EXPECT_EQ(rig.wlan(kScan), std::nullopt);
    EXPECT_EQ((*rig.session.lock())->frozen, std::vector<std::string>{});
    // The lists in memory are empty too, so nothing claims a change that was not made.
    EXPECT_TRUE(rig.store.lock()->pending_resume.empty());
    rig.drop_capture();
  }
}

// A kill at each step of a start: the next start-up, on what the state file says, leaves the PC
// exactly as it was before the session (processes, power plan, Wi-Fi).
TEST(SessionMonitor, AKillAtAnyStepOfAStartIsUndoneByTheNextStartUp) {
  const StartStep steps[] = {StartStep::capture,    StartStep::crash_record, StartStep::freeze,
                             StartStep::efficiency, StartStep::power_plan,   StartStep::wifi,
                             StartStep::announced,  StartStep::published};
  for (const StartStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    Rig rig;
    // Counts arrivals at the chosen step only, because the comparison with step comes first and
    // cuts the increment off otherwise. The freeze and efficiency steps are reached once per
    // process.
    int seen = 0;
    rig.checkpoint = [&](StartStep reached) {
      // The second process frozen or throttled, so the kill falls between two changes.
      const int kill_at = reached == StartStep::freeze || reached == StartStep::efficiency ? 2 : 1;
      if (reached == step && ++seen == kill_at) throw Killed{};
    };
    rig.start_game("cs2.exe");
    EXPECT_THROW(rig.tick(), Killed);
    // Relies on StartStep's enumerators being declared in the order a start takes them. From
    // power_plan on, the switch has happened, so the undo below really has a plan to put back.
    if (step >= StartStep::power_plan) { EXPECT_NE(rig.active_plan(), kBalanced); }
    // The process is gone: its WLAN handle and capture tool with it.
    rig.wifi.lock()->handle.reset();
    // The slot must be emptied before the PC is reopened, since the capture and its reader belong
    // to the run that was killed.
    rig.drop_capture();

    auto next = rig.pc.reopen();
    // Loaded from the file on purpose: what the killed run held in rig.store died with it, and the
    // undo may use only what was written down.
    Guarded<Store> loaded(load_store(*next, kDataDir));
    undo_interrupted_session(*next, loaded);

    EXPECT_TRUE(rig.changed().empty());
    EXPECT_EQ(active_power_plan(*next).value_or("?"), kBalanced);
    EXPECT_EQ(next->sim_net().wlan_setting(kWifiGuid, kScan), std::nullopt);
    // Read from disk again to show that the undo also cleared its record; otherwise the following
    // start-up would try to undo the same session once more.
    const Store saved = load_store(*next, kDataDir);
    EXPECT_TRUE(saved.pending_resume.empty());
    EXPECT_TRUE(saved.pending_eco.empty());
    EXPECT_FALSE(saved.backups.contains(std::string(kSessionPlanBackupKey)));
  }
}

TEST(SessionMonitor, AKillMidSessionIsUndoneButAPlanTheUserChoseSinceStays) {
  for (const bool user_changed_plan : {false, true}) {
    SCOPED_TRACE(user_changed_plan);
    Rig rig;
    rig.start_game("cs2.exe");
    rig.tick();
    rig.tick_after(5s);
    ASSERT_FALSE(rig.changed().empty());
    // Activated directly on the PC, as a user would do it, so the record still names the session's
    // plan as the one it set. The active plan no longer matches it and must be left as it is.
    if (user_changed_plan) { ASSERT_TRUE(activate_power_plan(*rig.pc, "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c")); }
    rig.wifi.lock()->handle.reset();
    rig.drop_capture();

    auto next = rig.pc.reopen();
    Guarded<Store> loaded(load_store(*next, kDataDir));
    undo_interrupted_session(*next, loaded);
    EXPECT_TRUE(rig.changed().empty());
    EXPECT_EQ(active_power_plan(*next).value_or("?"),
              user_changed_plan ? "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c" : kBalanced);
    // The backup is dropped in both cases, even when the plan was not switched back.
    EXPECT_FALSE(load_store(*next, kDataDir).backups.contains(std::string(kSessionPlanBackupKey)));
  }
}

TEST(SessionMonitor, AnExitDuringAStartEndsTheNewSessionAndNoOtherStarts) {
  json machine = session_machine();
  machine["files"].erase(kTool);  // no capture: nothing waits on the clock
  Rig rig(machine);
  // reached tells the test that the start stands inside the freeze step, and go_on lets it
  // continue. This fixes the order of the two threads without relying on timing.
  std::promise<void> reached;
  std::promise<void> go_on;
  auto go = go_on.get_future().share();
  // The freeze step is reached once per process, and setting a promise twice throws, so fired lets
  // only the first arrival signal and wait.
  rig.checkpoint = [&, fired = false](StartStep step) mutable {
    if (step == StartStep::freeze && !fired) {
      fired = true;
      reached.set_value();
      go.wait();
    }
  };
  rig.start_game("cs2.exe");
  std::thread ticking([&] { rig.tick(); });
  reached.get_future().wait();

  SessionServices services = rig.services();
  auto exiting = std::async(std::launch::async, [&] { finish_session_for_exit(services); });
  // The start is held at the checkpoint, so the exit cannot finish yet. A timeout after 100 ms of
  // real time is the expected result here.
  EXPECT_EQ(exiting.wait_for(100ms), std::future_status::timeout) << "the exit waits for the start";
  go_on.set_value();
  ticking.join();
  exiting.get();

  EXPECT_FALSE(*rig.session.lock());
  EXPECT_TRUE(rig.changed().empty());
  EXPECT_EQ(rig.active_plan(), kBalanced);
  // The exit ended the session that the start had just made and stored its summary, so one session
  // is on record although it was interrupted at birth.
  EXPECT_EQ(rig.saved().sessions.size(), 1u);
  EXPECT_TRUE(rig.saved().pending_resume.empty());

  rig.tick_after(5s);  // the game still runs, the program is leaving
  EXPECT_FALSE(*rig.session.lock());
  EXPECT_TRUE(rig.changed().empty());
}

TEST(SessionMonitor, AnExitDuringAnEndWaitsForIt) {
  json machine = session_machine();
  machine["files"].erase(kTool);
  Rig rig(machine);
  const std::uint32_t game = rig.start_game("cs2.exe");
  rig.tick();
  ASSERT_TRUE(*rig.session.lock());

  std::promise<void> reached;
  std::promise<void> go_on;
  auto go = go_on.get_future().share();
  // The hook runs from after_end, on the ticking thread and while that thread is still ending the
  // session. Only one session ends here, so the promise is set once.
  rig.in_drift_hook = [&] {
    reached.set_value();
    go.wait();
  };
  rig.end_game(game);
  std::thread ticking([&] { rig.tick_after(5s); });
  reached.get_future().wait();

  SessionServices services = rig.services();
  auto exiting = std::async(std::launch::async, [&] { finish_session_for_exit(services); });
  EXPECT_EQ(exiting.wait_for(100ms), std::future_status::timeout) << "the exit waits for the end in progress";
  go_on.set_value();
  ticking.join();
  exiting.get();
  // One summary, not two: after its wait the exit finds the session already ended and does not end
  // it again.
  EXPECT_EQ(rig.saved().sessions.size(), 1u);
  EXPECT_TRUE(rig.changed().empty());
}

TEST(SessionMonitor, EndingBeforeAnUpdateLetsALaterTickStartAgain) {
  // The update's installer may fail to start; the program then goes on with its sessions.
  json machine = session_machine();
  machine["files"].erase(kTool);
  Rig rig(machine);
  rig.start_game("cs2.exe");
  rig.tick();
  SessionServices services = rig.services();
  // Unlike finish_session_for_exit, this leaves the way open for new sessions. The game still
  // runs, so the tick 5 s later starts a second one.
  end_running_session(services);
  EXPECT_FALSE(*rig.session.lock());
  EXPECT_TRUE(rig.changed().empty());
  EXPECT_EQ(rig.saved().sessions.size(), 1u);
  rig.tick_after(5s);
  EXPECT_TRUE(*rig.session.lock());
}

// ---- The thread ---------------------------------------------------------------------------

// Waits for `done` with a generous real deadline, a guard against a hang only.
bool eventually(const std::function<bool()>& done) {
  // Uses real time, not the simulated clock, because it waits for another thread to make progress.
  for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One last look, in case the condition came true during the final sleep.
  return done();
}

// The session thread on the test PC's clock, which moves only when the test says: what wakes
// it shows as the waits it begins.
struct RunningThread {
  // Members are initialised in the order declared, so rig is bound before ended starts the thread
  // that uses it. Keep the future last.
  Rig& rig;
  std::future<void> ended;

  explicit RunningThread(Rig& r) : rig(r), ended(std::async(std::launch::async, [this] { rig.monitor->run(); })) {}
  ~RunningThread() {
    // Should it not end by itself, the clock is moved until it does (the test has failed).
    rig.gate.close();
    while (ended.wait_for(1ms) != std::future_status::ready) rig.pc.clock().advance(100ms);
  }
  // Asleep again after `waits` waits begun in all.
  [[nodiscard]] bool asleep_after(int waits) {
    // The count of waits alone could be met by a thread that has since woken. Exactly one sleeper
    // also requires that nothing else sleeps on this clock, which is why these tests remove the
    // capture tool.
    return eventually([&] { return rig.pc.clock().waits_begun() >= waits && rig.pc.clock().sleepers() == 1; });
  }
};

TEST(SessionThread, WakesOncePerTickAndAtOnceForTheExit) {
  json machine = session_machine();
  machine["files"].erase(kTool);  // no capture: the clock is only the thread's
  Rig rig(machine);
  RunningThread thread(rig);
  ASSERT_TRUE(thread.asleep_after(1));
  // The baseline: the waits begun later are counted from here, so each extra one stands for one
  // wake-up.
  const int first = rig.pc.clock().waits_begun();

  rig.start_game("cs2.exe");
  // Four steps of 1 s stay short of the tick. The fifth, after the loop, completes the 5 s and
  // must start the session.
  for (int second = 1; second < 5; ++second) {
    rig.pc.clock().advance(1s);
    std::this_thread::sleep_for(2ms);  // room for a wake-up that should not come
  }
  EXPECT_FALSE(*rig.session.lock());
  rig.pc.clock().advance(1s);
  ASSERT_TRUE(thread.asleep_after(first + 1));
  EXPECT_EQ(rig.pc.clock().waits_begun(), first + 1) << "one wait for the whole 5 s, however the clock moved";
  EXPECT_TRUE(*rig.session.lock()) << "the tick 5 s later started the session";

  // The exit: the thread ends with the clock standing still.
  SessionServices services = rig.services();
  // Nothing advances the clock from here on, so the thread can end only by being woken, not by its
  // wait running out.
  finish_session_for_exit(services);
  EXPECT_EQ(thread.ended.wait_for(30s), std::future_status::ready) << "the closed gate ended the thread's sleep";
  EXPECT_FALSE(*rig.session.lock());
  EXPECT_EQ(rig.saved().sessions.size(), 1u);
}

TEST(SessionThread, WithAutoBoostOffSleepsUntilNudgedOrClosed) {
  json machine = session_machine();
  machine["files"].erase(kTool);
  Rig rig(machine, [](Settings& s) { s.autoBoost = false; });
  rig.start_game("cs2.exe");
  RunningThread thread(rig);
  ASSERT_TRUE(thread.asleep_after(1));
  const int first = rig.pc.clock().waits_begun();

  // With auto boost off the sleep has no deadline, so even 24 hours pass without a wake-up. The
  // single new wait counted below comes from the nudge.
  rig.pc.clock().advance(std::chrono::hours(24));
  rig.gate.nudge();  // nothing changed: it looks, and sleeps again
  ASSERT_TRUE(thread.asleep_after(first + 1));
  EXPECT_EQ(rig.pc.clock().waits_begun(), first + 1) << "a day of the clock woke it not once";
  EXPECT_FALSE(*rig.session.lock());

  // Auto boost on, as the settings command does it: the first tick 5 s after the nudge.
  rig.store.lock()->settings.autoBoost = true;
  rig.gate.nudge();
  // The nudge only makes the thread read the setting again and begin a timed wait. The tick itself
  // comes 5 s later, so no session exists yet.
  ASSERT_TRUE(thread.asleep_after(first + 2));
  EXPECT_FALSE(*rig.session.lock());
  rig.pc.clock().advance(5s);
  // The tick runs on the other thread after the clock moves, so its result has to be waited for.
  ASSERT_TRUE(eventually([&] { return rig.session.lock()->has_value(); }));

  SessionServices services = rig.services();
  finish_session_for_exit(services);
  EXPECT_EQ(thread.ended.wait_for(30s), std::future_status::ready);
}

// A capture tool that ignores the stop command and being terminated, and never ends its output.
class StuckTool final : public platform::ToolProcess {
 public:
  // Blocks until release() and then returns 0 bytes, which ends the output. A reader thread inside
  // this call cannot be joined before then.
  platform::OsResult<std::size_t> read(char*, std::size_t) override {
    std::unique_lock lock(mutex_);
    released_cv_.wait(lock, [this] { return released_; });
    return std::size_t{0};
  }
  std::optional<std::uint32_t> try_wait() override { return std::nullopt; }
  std::uint32_t wait() override {
    std::unique_lock lock(mutex_);
    released_cv_.wait(lock, [this] { return released_; });
    return 0;
  }
  // Reports success without doing anything, so a caller that trusts the result and waits for the
  // process to end would wait for ever.
  platform::OsStatus terminate(std::uint32_t) override { return {}; }
  std::uint32_t pid() override { return 61000; }
  // Sets the flag under the lock and wakes all waiters, since read() and wait() may be blocked at
  // the same time on different threads.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
};

TEST(SessionMonitor, ACaptureToolThatWillNotStopCannotHoldTheEndOrTheExit) {
  Rig rig;
  auto stuck = std::make_shared<StuckTool>();
  rig.pc->sim_tools().add_streaming_program(kTool, [stuck](const platform::sim::ProgramCall&) {
    // The session takes sole ownership of the process it is given. This wrapper forwards to the
    // shared tool, so the test can still release it after the session has let go, and the tool
    // lives as long as the reader uses it.
    struct Shared final : platform::ToolProcess {
      std::shared_ptr<StuckTool> tool;
      platform::OsResult<std::size_t> read(char* b, std::size_t n) override { return tool->read(b, n); }
      std::optional<std::uint32_t> try_wait() override { return tool->try_wait(); }
      std::uint32_t wait() override { return tool->wait(); }
      platform::OsStatus terminate(std::uint32_t c) override { return tool->terminate(c); }
      std::uint32_t pid() override { return tool->pid(); }
    };
    auto process = std::make_unique<Shared>();
    process->tool = stuck;
    return platform::OsResult<std::unique_ptr<platform::ToolProcess>>(std::move(process));
  });
  rig.start_game("cs2.exe");
  rig.tick();
  ASSERT_TRUE(rig.capture.capture);

  const auto before = rig.pc.clock().steady_now();
  SessionServices services = rig.services();
  testing::with_clock_moving(rig.pc.clock(), [&] { finish_session_for_exit(services); });
  const auto waited = rig.pc.clock().steady_now() - before;
  // The three waits come one after another and each runs to its limit: for the stop command, for
  // the tool's exit and for the reader. The upper bound shows that nothing waits beyond them for
  // long.
  EXPECT_GE(waited, kCaptureStopBudget + kCaptureExitBudget + kCaptureReaderBudget);
  EXPECT_LE(waited, 30s);
  ASSERT_EQ(rig.saved().sessions.size(), 1u);
  // The session is stored all the same, only without frame figures.
  EXPECT_EQ(rig.saved().sessions.front().fps, std::nullopt);
  EXPECT_TRUE(rig.changed().empty());
  stuck->release();  // the reader that was let go ends
}

// ---- Summaries ----------------------------------------------------------------------------

ActiveSession session_with(std::vector<SessionSample> samples) {
  ActiveSession s;
  s.game = "Dota 2";
  // The rows below give their end time against this 1000: an end at 1060 makes 60 s.
  s.startedAt = 1000;
  s.frozen = {"OneDrive.exe", "Dropbox.exe"};
  s.samples = std::move(samples);
  s.profileApplied = true;
  s.tweaks = {"game_mode"};
  return s;
}

TEST(SessionSummaryMaths, FiguresFromTheSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* name;
    std::vector<SessionSample> samples;
    std::uint64_t now;
    float avg_cpu;
    float peak_ram;
    std::optional<float> avg_gpu;
    std::optional<float> busy_share;
    std::uint64_t duration;
  };
  // For GPU 95, 80 and 90 the mean is 265 / 3 = 88.33, and two of the three count as busy, so 80
  // falls below the limit and 90 does not. An end at 900 gives a duration of 0 instead of an
  // unsigned wrap. NaN counts as 0, so CPU is (0 + 50) / 2 = 25 and GPU (0 + 60) / 2 = 30, while
  // infinite RAM becomes the largest float.
  const Row rows[] = {
      {"no sample", {}, 1060, 0, 0, std::nullopt, std::nullopt, 60},
      {"no GPU value", {{20, 40, std::nullopt}, {40, 60, std::nullopt}}, 1010, 30, 60, std::nullopt, std::nullopt, 10},
      {"GPU 95, 80 and 90", {{10, 50, 95}, {20, 55, 80}, {30, 52, 90}}, 1015, 20, 55, 88.333336F, 2.0F / 3, 15},
      {"the clock set back", {{10, 50, std::nullopt}}, 900, 10, 50, std::nullopt, std::nullopt, 0},
      {"figures that are not numbers", {{nan, inf, nan}, {50, 20, 60}}, 1005, 25, std::numeric_limits<float>::max(),
       30, 0, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SessionSummary s = summarize_session(session_with(row.samples), row.now, std::nullopt);
    EXPECT_EQ(s.game, "Dota 2");
    EXPECT_EQ(s.startedAt, 1000u);
    EXPECT_EQ(s.durationSecs, row.duration);
    EXPECT_EQ(s.frozenApps, 2u);
    EXPECT_FLOAT_EQ(s.avgCpu, row.avg_cpu);
    EXPECT_FLOAT_EQ(s.peakRam, row.peak_ram);
    // Presence is compared on its own first, so a value missing on one side fails here and the
    // optional is read only when both sides have one.
    EXPECT_EQ(s.avgGpu.has_value(), row.avg_gpu.has_value());
    if (s.avgGpu && row.avg_gpu) { EXPECT_FLOAT_EQ(*s.avgGpu, *row.avg_gpu); }
    EXPECT_EQ(s.gpuBusyShare.has_value(), row.busy_share.has_value());
    if (s.gpuBusyShare && row.busy_share) { EXPECT_FLOAT_EQ(*s.gpuBusyShare, *row.busy_share); }
    EXPECT_TRUE(s.profileApplied);
    EXPECT_EQ(s.tweaks, std::vector<std::string>{"game_mode"});
  }
}

TEST(SessionSummaryMaths, NonFiniteFiguresNeverSpoilTheStateFile) {
  Rig rig;
  ActiveSession s = session_with({{std::numeric_limits<float>::quiet_NaN(), 30, std::nullopt}});
  FpsStats broken;
  broken.frames = 400;
  broken.avgFps = std::numeric_limits<float>::infinity();
  broken.low1Fps = std::numeric_limits<float>::quiet_NaN();
  broken.gpuBusy = std::numeric_limits<float>::quiet_NaN();
  const SessionSummary summary = summarize_session(s, 1100, broken);
  ASSERT_TRUE(summary.fps);
  EXPECT_EQ(summary.avgCpu, 0.0F);
  EXPECT_EQ(summary.fps->avgFps, std::numeric_limits<float>::max());
  EXPECT_EQ(summary.fps->low1Fps, 0.0F);

  SessionServices services = rig.services();
  // JSON has no form for NaN or infinity, so the figures must be finite before they are written.
  // Only the session is passed on here, so the file tests the NaN CPU sample; the broken frame
  // figures are checked on the summary above.
  end_session(services, s);
  const Store saved = rig.saved();  // a state file that did not load would give the default Store
  ASSERT_EQ(saved.sessions.size(), 1u);
  EXPECT_EQ(saved.sessions.front().avgCpu, 0.0F);
  EXPECT_TRUE(saved.settings.autoBoost);
}

TEST(SessionSummaryMaths, TheListKeepsTheNewestHundred) {
  Rig rig;
  {
    auto store = rig.store.lock();
    // The list runs from newest to oldest and is full at the start, from "Antigo 0" to "Antigo
    // 99". The new session goes in front and pushes out the last, which leaves "Antigo 98" at the
    // back.
    for (std::uint64_t i = 0; i < kMaxStoredSessions; ++i) {
      SessionSummary old;
      old.game = "Antigo " + std::to_string(i);
      store->sessions.push_back(old);
    }
  }
  SessionServices services = rig.services();
  end_session(services, session_with({}));
  const Store saved = rig.saved();
  ASSERT_EQ(saved.sessions.size(), kMaxStoredSessions);
  EXPECT_EQ(saved.sessions.front().game, "Dota 2");
  EXPECT_EQ(saved.sessions.back().game, "Antigo 98");
}

// A capture file of 1300 frames of 16.67 ms: the first 300 are the warm-up, then 1000 counted.
std::string steady_capture() {
  std::string csv = "Application,ProcessID,SwapChainAddress,FrameTime,CPUBusy,GPUBusy\n";
  // 300 frames of 16.67 ms make 5.001 s, just past the 5 s warm-up. The remaining 1000 make the
  // 16.67 s expected below.
  for (int i = 0; i < 1300; ++i) csv += "cs2.exe,4000,0x1F2A,16.67,6.0,12.5\n";
  return csv;
}

TEST(SessionSummaryMaths, TheFpsFiguresAreTheCaptureFilesOwn) {
  json machine = session_machine();
  machine["files"]["C:\\Capturas\\partida.csv"] = steady_capture();
  // Replaces the steady pattern of session_machine(), so the simulated tool plays back this file
  // and the figures can be worked out from its rows.
  machine["presentmon"] = {{"capture", "C:\\Capturas\\partida.csv"}};
  Rig rig(machine);
  const std::uint32_t game = rig.start_game("cs2.exe");
  rig.tick();
  for (int i = 0; i < 5; ++i) rig.tick_after(5s);  // 25 s: the file's 21.7 s are through
  // The tool wrote its last row and ended, as when the game exits first; its reader is done.
  for (int i = 0; i < 500; ++i) {
    // Up to 500 looks 5 ms apart, about 2.5 s of real time, since the reader is a real thread that
    // the simulated clock does not drive.
    std::lock_guard lock(rig.capture.mutex);
    if (rig.capture.capture->reader.finished()) break;
    std::this_thread::sleep_for(5ms);
  }
  rig.end_game(game);
  // A plain tick is enough, as the reader has finished and the stop has nothing to wait for. The
  // clock therefore stays at 25 + 5 s, and the duration can be checked as exactly 30.
  rig.tick_after(5s);

  const Store saved = rig.saved();
  ASSERT_EQ(saved.sessions.size(), 1u);
  const SessionSummary& summary = saved.sessions.front();
  EXPECT_EQ(summary.durationSecs, 30u);
  ASSERT_TRUE(summary.fps);
  EXPECT_EQ(summary.fps, presentmon_stats_of(steady_capture()));
  EXPECT_EQ(summary.fps->frames, 1000u);
  EXPECT_NEAR(summary.fps->seconds, 16.67, 0.001);
  EXPECT_NEAR(summary.fps->avgFps, 59.99, 0.01);
  // The low figures come out at 1000 / 16.675 = 59.97, not at the 59.99 of the frame time itself.
  // The tolerance of 0.01 is tight enough to tell the two apart.
  EXPECT_NEAR(summary.fps->low1Fps, 1000 / 16.675, 0.01);
  EXPECT_NEAR(summary.fps->low01Fps, 1000 / 16.675, 0.01);
  EXPECT_EQ(summary.fps->stutters, 0u);
  // Shares of the frame time: 12.5 of 16.67 ms is about 0.75 for the GPU, and 6.0 of 16.67 ms
  // about 0.36 for the CPU.
  EXPECT_NEAR(*summary.fps->gpuBusy, 12.5 / 16.67, 0.001);
  EXPECT_NEAR(*summary.fps->cpuBusy, 6.0 / 16.67, 0.001);
}

}  // namespace
}  // namespace quorvel
