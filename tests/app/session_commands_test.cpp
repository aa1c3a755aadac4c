/*
 * Covers the process list, start-up entries and game sessions as the page sees them. Commands act
 * on the simulated PC, and many checks then look at that PC or at a.state to confirm the effect.
 * The session tests build a SessionMonitor over the App's services and start a game process; a
 * tick, made by hand or by the run loop on its own thread, opens or closes the session. Simulated
 * time is moved by the tests, so a process is started or ended first and the tick comes after.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/app_state.hpp"
#include "app/app_run.hpp"
#include "app/game_session.hpp"
#include "app/gameopt_commands.hpp"
#include "app/register_commands.hpp"
#include "lib/commands.hpp"
#include "lib/registry_reader.hpp"
#include "shell/headless/headless.hpp"
#include "support/test_app.hpp"
#include "support/test_pc.hpp"
#include "support/wire_fixture.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;

// The application on the default PC as start-up leaves it, behind the headless shell.
struct App : testing::TestApp {
  App() : TestApp(testing::machine_file("default.json")) {}
  using TestApp::TestApp;

  Json groups() {
    const Answer a = call("list_processes");
    EXPECT_TRUE(a.resolved) << dump_compact(a.value);
    return a.value;
  }
};

// The pointer leads into the groups passed in, so it is valid only while they live; a temporary
// lasts to the end of its full expression. Null when no group has exactly this name.
const Json* group(const Json& groups, std::string_view name) {
  for (const Json& g : groups) {
    if (g["name"] == name) return &g;
  }
  return nullptr;
}

TEST(SessionCommands, TheDefaultPcListsBelievableGroups) {
  App a;
  const Json groups = a.groups();
  ASSERT_GT(groups.size(), 30u);
  std::vector<std::string> keys;
  for (const auto& member : groups[0].items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "count", "pids", "cpu", "memory", "protected", "priority", "exe"}));
  EXPECT_EQ(groups[0]["name"], "chrome.exe");  // the browser with its helpers uses the most
  EXPECT_EQ(groups[0]["count"], 10u);
  EXPECT_EQ(groups[0]["protected"], false);
  EXPECT_EQ(groups[0]["priority"], "normal");
  EXPECT_GT(groups[0]["cpu"].get<double>(), 0.1);
  // The application protects itself along with the system processes: quorvel.exe is in this list.
  for (const char* name : {"svchost.exe", "explorer.exe", "dwm.exe", "System", "quorvel.exe"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(group(groups, name), nullptr);
    EXPECT_EQ((*group(groups, name))["protected"], true);
  }
  // These are left out of the list instead of shown as protected. The guard still refuses them by
  // pid, as the next but one test shows with 3460.
  for (const char* hidden : {"vgc.exe", "vgtray.exe", "RiotClientServices.exe"}) EXPECT_EQ(group(groups, hidden), nullptr);
  EXPECT_EQ((*group(groups, "dwm.exe"))["priority"], "high");
}

TEST(SessionCommands, EndingTheBrowserRemovesItsProcessesFromThePc) {
  App a;
  const Json pids = (*group(a.groups(), "chrome.exe"))["pids"];
  const Answer killed = a.call("kill_processes", {{"pids", json::parse(pids.dump())}});
  ASSERT_TRUE(killed.resolved) << dump_compact(killed.value);
  EXPECT_EQ(dump_compact(killed.value), R"({"killed":10,"failed":0})");
  EXPECT_EQ(group(a.groups(), "chrome.exe"), nullptr);
  // The 10 killed match the count of the group. This looks at the PC's own process table, so a
  // group merely hidden from the list would be noticed.
  for (const auto& v : a.pc->sim_processes().view()) EXPECT_NE(v.process.exe, "chrome.exe");
}

TEST(SessionCommands, GamesAndAntiCheatAreRefusedWithTheGuardsSentence) {
  App a;
  *a.state->profile_exes.lock() = {"cs2.exe"};
  platform::sim::SimProcessLaunch game;
  game.exe = "cs2.exe";
  game.path = "D:\\SteamLibrary\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe";
  // 6012 is the steam.exe of this PC, so the game looks as if its launcher had started it.
  game.parent = 6012;
  const std::uint32_t pid = *a.pc->sim_processes().start(game);
  EXPECT_EQ(group(a.groups(), "cs2.exe"), nullptr);

  // An ordinary process comes first in the request. Handled one by one, it would be ended before
  // the game was reached, so the whole request has to be checked before anything is touched.
  const Answer kill = a.call("kill_processes", {{"pids", {5520, pid}}});
  EXPECT_FALSE(kill.resolved);
  EXPECT_EQ(kill.value, "cs2.exe é um jogo ou anti-cheat: o Quorvel nunca mexe nele, para não arriscar banimento.");
  EXPECT_NE(group(a.groups(), "OneDrive.exe"), nullptr);  // nothing was ended
  const Answer priority = a.call("set_process_priority", {{"pids", {3460}}, {"level", "idle"}});
  EXPECT_EQ(priority.value, "vgc.exe é um jogo ou anti-cheat: o Quorvel nunca mexe nele, para não arriscar banimento.");
}

TEST(SessionCommands, PriorityChangesShowInTheList) {
  App a;
  const Answer set = a.call("set_process_priority", {{"pids", {6012}}, {"level", "above_normal"}});
  ASSERT_TRUE(set.resolved) << dump_compact(set.value);
  EXPECT_EQ(set.value, 1u);
  EXPECT_EQ((*group(a.groups(), "steam.exe"))["priority"], "above_normal");
  const Answer refused = a.call("set_process_priority", {{"pids", {1076}}, {"level", "high"}});
  EXPECT_EQ(refused.value, "svchost.exe é um processo protegido do sistema e não pode ter a prioridade alterada.");
}

TEST(SessionCommands, FreezeCandidatesOfTheDefaultPc) {
  App a;
  const Answer answer = a.call("list_freeze_candidates");
  ASSERT_TRUE(answer.resolved) << dump_compact(answer.value);
  std::vector<std::string> rows;
  // A star marks a running program, so one comparison covers names, order and state: the running
  // ones come first.
  for (const Json& row : answer.value) rows.push_back(row["name"].get<std::string>() + (row["running"] == true ? "*" : ""));
  EXPECT_EQ(rows, (std::vector<std::string>{"chrome.exe*", "Spotify.exe*", "ms-teams.exe*", "OneDrive.exe*", "Dropbox.exe",
                                            "GoogleDriveFS.exe", "Teams.exe", "slack.exe", "CCXProcess.exe",
                                            "AdobeCollabSync.exe"}));
}

TEST(SessionCommands, StartupListsEverySourceAndRoundTripsItsApprovalValue) {
  App a;
  const auto items = [&] {
    const Answer list = a.call("list_startup");
    EXPECT_TRUE(list.resolved) << dump_compact(list.value);
    return list.value;
  };
  std::set<std::string> sources;
  // An id is the source, a bar and the name, so user_run|Steam gives user_run. The set folds the
  // entries of one source together.
  for (const Json& item : items()) sources.insert(item["id"].get<std::string>().substr(0, item["id"].get<std::string>().find('|')));
  EXPECT_EQ(sources, (std::set<std::string>{"user_run", "machine_run", "machine_run32", "user_folder", "common_folder"}));

  const auto steam_enabled = [&] {
    for (const Json& item : items()) {
      if (item["id"] == "user_run|Steam") return item["enabled"].get<bool>();
    }
    // Returning false alone would pass for a disabled entry, so a missing one is reported as a
    // failure.
    ADD_FAILURE() << "no Steam";
    return false;
  };
  const auto approval = [&] {
    return read_registry_value(a.pc->registry(), RegistryHive::HKEY_CURRENT_USER,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", "Steam");
  };
  EXPECT_TRUE(steam_enabled());
  ASSERT_TRUE(a.call("set_startup_enabled", {{"id", "user_run|Steam"}, {"enabled", false}}).resolved);
  EXPECT_FALSE(steam_enabled());
  // The first byte is 3 while the entry is off and 2 when it is on again. After switching back the
  // whole 12-byte value is compared, so nothing of the disabled state may remain in the rest.
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(approval()->value)[0], 3u);
  ASSERT_TRUE(a.call("set_startup_enabled", {{"id", "user_run|Steam"}, {"enabled", true}}).resolved);
  EXPECT_TRUE(steam_enabled());
  EXPECT_EQ(approval(), RegData::binary({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- Game sessions ------------------------------------------------------------------------

// A capture of 2000 frames of about 7 ms, a slow one every 250: its first 5 s are the warm-up.
std::string known_capture() {
  std::string csv = "Application,ProcessID,SwapChainAddress,PresentRuntime,FrameTime,CPUBusy,GPUBusy\n";
  for (int i = 0; i < 2000; ++i) {
    // The slow case has to be tested first: row 749 is both the last of its 250 and a multiple of
    // 7. Eight rows are slow (249, 499, up to 1999), 285 take 7.40 ms and 1707 take 6.90, about
    // 14.2 s together, which leaves some 9 s after the warm-up.
    const char* frame = i % 250 == 249 ? "41.20" : i % 7 == 0 ? "7.40" : "6.90";
    csv += std::string("cs2.exe,9000,0x000001F2A3C4D5E0,DXGI,") + frame + ",3.10," + (i % 250 == 249 ? "40.00" : "6.20") + "\n";
  }
  return csv;
}

TEST(SessionCommands, ASessionOnTheDefaultPcAsThePageSeesIt) {
  json machine = testing::machine_file("default.json");
  machine["files"]["C:\\Users\\Jogador\\Videos\\captura-cs2.csv"] = known_capture();
  machine["presentmon"] = {{"capture", "C:\\Users\\Jogador\\Videos\\captura-cs2.csv"}};
  App a(machine);
  refresh_game_index(*a.state);
  {
    auto store = a.state->store.lock();
    store->settings.autoBoost = true;
    store->settings.sessionFreeze = true;
    store->settings.sessionPower = true;
  }
  EXPECT_EQ(a.call("get_session"), (Answer{true, nullptr}));
  EXPECT_EQ(a.call("list_sessions"), (Answer{true, Json::array()}));
  EXPECT_EQ(a.call("get_fps_access"), (Answer{true, "ready"}));

  SessionMonitor monitor(session_services(a.app->handle(), *a.state));
  platform::sim::SimProcessLaunch game;
  game.exe = "cs2.exe";
  game.path = "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe";
  game.parent = 6012;
  const std::uint32_t pid = *a.pc->sim_processes().start(game);
  monitor.tick();
  const Answer running = a.call("get_session");
  ASSERT_TRUE(running.resolved);
  testing::expect_wire_fixture("get_session", running.value);

  // Five ticks 5 s apart make 25 s, longer than the 14.2 s the rows of the capture add up to.
  for (int i = 0; i < 5; ++i) {
    a.pc.clock().advance(std::chrono::seconds(5));
    monitor.tick();
  }
  // The capture's rows are through and its tool has ended, as when a game exits first.
  for (int i = 0; i < 1000; ++i) {
    std::lock_guard lock(a.state->capture.mutex);
    if (a.state->capture.capture && a.state->capture.capture->reader.finished()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(a.pc->sim_processes().end(pid, 0));
  a.pc.clock().advance(std::chrono::seconds(5));
  monitor.tick();

  EXPECT_EQ(a.call("get_session"), (Answer{true, nullptr}));
  const Answer sessions = a.call("list_sessions");
  ASSERT_TRUE(sessions.resolved);
  ASSERT_EQ(sessions.value.size(), 1u);
  testing::expect_wire_fixture("list_sessions", sessions.value);
  std::vector<std::string> events;
  for (const auto& e : a.backend->emitted()) events.push_back(e.event);
  EXPECT_EQ(events, (std::vector<std::string>{"session-started", "session-ended"}));
  // The event carries the finished session exactly as list_sessions returns it, so the page gets
  // the same record either way.
  EXPECT_EQ(a.backend->emitted().back().payload, sessions.value[0]);
}

TEST(SessionCommands, TheExitPathEndsTheRunningSessionAndNoOtherStarts) {
  App a;
  refresh_game_index(*a.state);
  a.state->store.lock()->settings.autoBoost = true;
  a.state->store.lock()->settings.sessionFreeze = true;
  SessionMonitor monitor(session_services(a.app->handle(), *a.state));
  platform::sim::SimProcessLaunch game;
  game.exe = "cs2.exe";
  (void)*a.pc->sim_processes().start(game);
  monitor.tick();
  ASSERT_TRUE(*a.state->session.lock());

  testing::with_clock_moving(a.pc.clock(), [&] { finish_session_on_exit(a.app->handle()); });
  EXPECT_FALSE(*a.state->session.lock());
  EXPECT_EQ(a.call("list_sessions").value.size(), 1u);
  // With sessionFreeze on, a session may suspend or throttle background processes. The exit has to
  // leave none of them that way, as the application won't be there to undo it later.
  for (const auto& v : a.pc->sim_processes().view()) {
    EXPECT_EQ(v.process.suspend_count, 0u) << v.process.exe;
    EXPECT_FALSE(v.process.throttled) << v.process.exe;
  }
  // The game is still running and autoBoost is still on, so an ordinary tick would open a session
  // again. The exit path has to rule that out.
  a.pc.clock().advance(std::chrono::seconds(5));
  monitor.tick();
  EXPECT_FALSE(*a.state->session.lock());
}

TEST(SessionCommands, TurningAutoBoostOnWakesTheSessionThreadThatSleptWithItOff) {
  App a;
  refresh_game_index(*a.state);
  platform::sim::SimProcessLaunch game;
  game.exe = "cs2.exe";
  (void)*a.pc->sim_processes().start(game);
  ASSERT_FALSE(a.state->store.lock()->settings.autoBoost);
  SessionMonitor monitor(session_services(a.app->handle(), *a.state));
  // The future is declared after the monitor that its thread uses: it is destroyed first, and its
  // destructor waits for run to return.
  auto ended = std::async(std::launch::async, [&] { monitor.run(); });
  const auto asleep_after = [&](int waits) {
    for (int i = 0; i < 30000; ++i) {  // a guard against a hang only
      // Both conditions are needed: the count tells a new wait from the earlier one, and the
      // sleeper shows that the thread is in it now. If the clock were advanced sooner, the step
      // could pass before the thread had begun to wait.
      if (a.pc.clock().waits_begun() >= waits && a.pc.clock().sleepers() == 1) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  ASSERT_TRUE(asleep_after(1));

  Json settings = a.call("get_settings").value;
  settings["autoBoost"] = true;
  ASSERT_TRUE(a.call("update_settings", {{"settings", json::parse(dump_compact(settings))}}).resolved);
  ASSERT_TRUE(asleep_after(2)) << "the settings woke it, and it sleeps until its first tick";
  a.pc.clock().advance(std::chrono::seconds(5));
  bool started = false;
  // The tick happens on the other thread, so its result is polled in real time, for about 30 s at
  // most.
  for (int i = 0; i < 30000 && !started; ++i) {
    started = a.state->session.lock()->has_value();
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(started);

  // The exit path has two effects here: it ends the session and makes run return, without which
  // the test could not finish.
  testing::with_clock_moving(a.pc.clock(), [&] { finish_session_on_exit(a.app->handle()); });
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(SessionCommands, EnablingFpsCaptureForAMemberIsASuccess) {
  App a;
  const Answer enabled = a.call("enable_fps_capture");
  ASSERT_TRUE(enabled.resolved) << dump_compact(enabled.value);
  // The request to sign out and in again is a value to show and not an error, so the command
  // resolves.
  EXPECT_EQ(enabled.value,
            "Medição de FPS liberada. Saia e entre de novo na sua conta do Windows (ou reinicie o PC) para concluir.");
}

}  // namespace
}  // namespace quorvel
