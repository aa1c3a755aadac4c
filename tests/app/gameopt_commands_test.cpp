/*
 * Calls the game commands by name on a simulated PC and compares their answers, the files they
 * write and the events they emit, mostly as exact text. Each test builds its own App, so no cached
 * list or applied setting carries over. Ids and names are looked up in the cached index, which has
 * to be built before they are found. The drift tests apply a profile, change one value in the
 * game's config file as its menu would, and then ask what differs.
 */
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/game_session.hpp"
#include "app/gameopt_commands.hpp"
#include "support/test_app.hpp"
#include "support/wire_fixture.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;

// The application as start-up leaves it, before the warm-up has built the index.
using App = testing::TestApp;

TEST(ListGames, TheCachedListOrANewSearch) {
  App a(testing::machine_file("default.json"));
  // With refresh false the command answers from the cache alone, so an empty cache gives a
  // resolved empty array and not an error.
  const Answer before = a.call("list_games", {{"refresh", false}});
  ASSERT_TRUE(before.resolved);
  EXPECT_EQ(before.value, Json::array()) << "nothing until the first index is built";

  const Answer fresh = a.call("list_games", {{"refresh", true}});
  ASSERT_TRUE(fresh.resolved) << dump_compact(fresh.value);
  ASSERT_EQ(fresh.value.size(), 16u);
  EXPECT_EQ(dump_compact(fresh.value[0]),
            R"({"id":"steam:1172470","name":"Apex Legends","launcher":"steam",)"
            R"("installDir":"D:\\SteamLibrary\\steamapps\\common\\Apex Legends","sizeBytes":75161927680,)"
            R"("imageUrl":"https://covers-1.quorvel.invalid/steam/apps/1172470/header.jpg","hasProfile":true,"canLaunch":true})");
  // Refresh true also stores what it returned: the same list comes back without a search, and the
  // executable lookups below are filled by the same call.
  EXPECT_EQ(a.call("list_games", {{"refresh", false}}).value, fresh.value);
  EXPECT_EQ(a.state->game_by_exe.lock()->at("r5apex.exe"), "Apex Legends");
  EXPECT_TRUE(a.state->profile_exes.lock()->contains("unitycrashhandler64.exe"));

  // The refresh argument has no default, unlike fpsCap further down: leaving it out is refused.
  const Answer missing = a.call("list_games");
  EXPECT_FALSE(missing.resolved);
}

TEST(LaunchGame, FromTheCachedList) {
  App a(testing::machine_file("default.json"));
  EXPECT_EQ(a.call("launch_game", {{"id", "steam:730"}}).value, "Jogo não encontrado.") << "not listed yet";
  refresh_game_index(*a.state);
  const Answer launched = a.call("launch_game", {{"id", "steam:730"}});
  EXPECT_TRUE(launched.resolved);
  EXPECT_EQ(launched.value, Json(nullptr));
  // The part of the id after the colon ends up in the address, so steam:730 opens rungameid/730.
  // Comparing the whole vector also shows that the refused call above opened nothing.
  EXPECT_EQ(a.pc->sim_shell().opened(), std::vector<std::string>{"steam://rungameid/730"});
  EXPECT_EQ(a.call("launch_game", {{"id", "quorvel:valorant"}}).value, "Abra o VALORANT pelo launcher dele.");
}

const std::string kCs2Video =
    "C:\\Program Files (x86)\\Steam\\userdata\\160118028\\730\\local\\cfg\\cs2_video.txt";

std::string read_file(App& a, const std::string& path) { return a.pc->files().read(path).value_or("(missing)"); }

TEST(GameOptimizationCommands, ApplyDriftAndRevertOnTheDefaultPc) {
  App a(testing::machine_file("default.json"));
  refresh_game_index(*a.state);
  const std::string original = read_file(a, kCs2Video);

  const Answer applied = a.call("apply_game_optimization", {{"id", "steam:730"}, {"fpsCap", 141}});
  ASSERT_TRUE(applied.resolved) << dump_compact(applied.value);
  EXPECT_EQ(applied.value, Json(1));
  Json view = a.call("get_game_optimization", {{"id", "steam:730"}}).value;
  EXPECT_EQ(view["applied"], true);
  EXPECT_EQ(view["drift"], 0);
  EXPECT_EQ(a.state->store.lock()->game_caps.at("steam:730"), 141u) << "remembered though CS2 keeps no cap key";

  // The game's menu turns vertical sync back on.
  std::string text = read_file(a, kCs2Video);
  // The search text is 24 characters long (19 for the quoted key, 2 tabs, 3 for the quoted digit)
  // and so is the new one, so nothing else in the file shifts. It is found only if vsync is off
  // after the apply; otherwise find gives npos and replace throws.
  text.replace(text.find("\"setting.mat_vsync\"\t\t\"0\""), 24, "\"setting.mat_vsync\"\t\t\"1\"");
  ASSERT_TRUE(a.pc->files().write(kCs2Video, text, platform::WriteMode::truncate_existing));
  const Json drift = a.call("list_game_drift").value;
  EXPECT_EQ(dump_compact(drift),
            R"([{"gameId":"steam:730","game":"Counter-Strike 2","labels":["Sincronização vertical"],"dismissed":false}])");
  EXPECT_EQ(a.call("get_game_optimization", {{"id", "steam:730"}}).value["drift"], 1);
  // Dismissing sets a flag and leaves the drift itself: the entry stays in the list with dismissed
  // true, and the view carries the same flag.
  EXPECT_EQ(a.call("dismiss_game_drift", {{"id", "steam:730"}}).value, Json(nullptr));
  EXPECT_EQ(a.call("list_game_drift").value[0]["dismissed"], true);
  EXPECT_EQ(a.call("get_game_optimization", {{"id", "steam:730"}}).value["driftDismissed"], true);

  const Answer reapplied = a.call("reapply_game_optimization", {{"id", "steam:730"}});
  EXPECT_EQ(reapplied.value, Json(1));
  EXPECT_EQ(a.call("list_game_drift").value, Json::array());

  // Two writes have happened by now, the apply and the reapply. The revert has to reach back past
  // both to the bytes read before the first one, not to the file as the reapply found it.
  EXPECT_EQ(a.call("revert_game_optimization", {{"id", "steam:730"}}).value, Json(nullptr));
  EXPECT_EQ(read_file(a, kCs2Video), original) << "byte for byte";
  EXPECT_EQ(a.call("get_game_optimization", {{"id", "steam:730"}}).value["applied"], false);
}

TEST(GameOptimizationCommands, UnknownGamesAndArguments) {
  App a(testing::machine_file("default.json"));
  refresh_game_index(*a.state);
  // These five can be called with the id alone, so one loop covers them; set_game_gpu also takes
  // dedicated and is checked below.
  for (const char* command : {"get_game_optimization", "apply_game_optimization", "reapply_game_optimization",
                              "revert_game_optimization", "dismiss_game_drift"}) {
    SCOPED_TRACE(command);
    const Answer answer = a.call(command, {{"id", "STEAM:730"}});
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.value, "Jogo não encontrado.") << "ids are compared exactly";
  }
  EXPECT_EQ(a.call("set_game_gpu", {{"id", "steam:9"}, {"dedicated", true}}).value, "Jogo não encontrado.");
  // This id passes the lookup and fails at the next check: the game is listed but has no profile,
  // which has its own sentence.
  EXPECT_EQ(a.call("dismiss_game_drift", {{"id", "steam:367520"}}).value, "Este jogo ainda não tem perfil no Quorvel.");
  // The cap has to fit an unsigned 32-bit number: -1 is below the range and 4294967296 is one
  // above its largest value, 4294967295. Both are refused instead of wrapping round.
  EXPECT_FALSE(a.call("apply_game_optimization", {{"id", "steam:730"}, {"fpsCap", -1}}).resolved);
  EXPECT_FALSE(a.call("apply_game_optimization", {{"id", "steam:730"}, {"fpsCap", 4294967296}}).resolved);
  // Null and absent both mean no cap. The first call still has settings to write and answers 1;
  // the second finds them in place and answers 0.
  EXPECT_EQ(a.call("apply_game_optimization", {{"id", "steam:730"}, {"fpsCap", nullptr}}).value, Json(1));
  EXPECT_EQ(a.call("apply_game_optimization", {{"id", "steam:730"}}).value, Json(0)) << "fpsCap may be absent";
}

TEST(GameOptimizationCommands, GpuPinOfTheDefaultPcsGame) {
  App a(testing::machine_file("default.json"));
  refresh_game_index(*a.state);
  EXPECT_EQ(a.call("set_game_gpu", {{"id", "steam:730"}, {"dedicated", true}}).value, Json(nullptr));
  EXPECT_EQ(a.call("get_game_optimization", {{"id", "steam:730"}}).value["gpuDedicated"], true);
  // The pin is read back through the view after each change, as false has to undo what true set.
  EXPECT_EQ(a.call("set_game_gpu", {{"id", "steam:730"}, {"dedicated", false}}).value, Json(nullptr));
  EXPECT_EQ(a.call("get_game_optimization", {{"id", "steam:730"}}).value["gpuDedicated"], false);
}

TEST(SessionGameDrift, OnlyAnUndismissedDriftOfAListedGame) {
  App a(testing::machine_file("default.json"));
  refresh_game_index(*a.state);
  ASSERT_TRUE(a.call("apply_game_optimization", {{"id", "steam:730"}}).resolved);
  // Right after an apply the file matches, so there is nothing to report. The lookup here goes by
  // the game's name and not by its id.
  EXPECT_EQ(session_game_drift(*a.state, "Counter-Strike 2"), std::nullopt);
  std::string text = read_file(a, kCs2Video);
  // A replacement of equal length again: 22 characters for the quoted key, 2 tabs and 3 for the
  // value make 27.
  text.replace(text.find("\"setting.msaa_samples\"\t\t\"0\""), 27, "\"setting.msaa_samples\"\t\t\"8\"");
  ASSERT_TRUE(a.pc->files().write(kCs2Video, text, platform::WriteMode::truncate_existing));
  const auto drift = session_game_drift(*a.state, "Counter-Strike 2");
  ASSERT_TRUE(drift);
  EXPECT_EQ(drift->labels, std::vector<std::string>{"Anti-aliasing (MSAA)"});
  EXPECT_EQ(session_game_drift(*a.state, "Jogo que não está na lista"), std::nullopt);
  announce_game_drift(a.app->handle(), *a.state, "Counter-Strike 2");
  ASSERT_TRUE(a.call("dismiss_game_drift", {{"id", "steam:730"}}).resolved);
  EXPECT_EQ(session_game_drift(*a.state, "Counter-Strike 2"), std::nullopt);
  announce_game_drift(a.app->handle(), *a.state, "Counter-Strike 2");
  std::vector<std::string> drift_events;
  for (const auto& e : a.backend->emitted()) {
    if (e.event == "game-drift") drift_events.push_back(dump_compact(e.payload));
  }
  const std::vector<std::string> once{
      R"x({"gameId":"steam:730","game":"Counter-Strike 2","labels":["Anti-aliasing (MSAA)"],"dismissed":false})x"};
  EXPECT_EQ(drift_events, once) << "once, before the dismissal";
}

TEST(SessionGameDrift, ASessionsEndAnnouncesWhatTheGameRewrote) {
  App a(testing::machine_file("default.json"));
  refresh_game_index(*a.state);
  a.state->store.lock()->settings.autoBoost = true;
  ASSERT_TRUE(a.call("apply_game_optimization", {{"id", "steam:730"}}).resolved);

  SessionMonitor monitor(session_services(a.app->handle(), *a.state));
  platform::sim::SimProcessLaunch game;
  game.exe = "cs2.exe";
  // The process has to run before the first tick, since that tick is what finds it and opens the
  // session.
  const std::uint32_t pid = *a.pc->sim_processes().start(game);
  monitor.tick();
  // The player turns vertical sync back on in the game's menu; the game saves it on exit.
  std::string text = read_file(a, kCs2Video);
  text.replace(text.find("\"setting.mat_vsync\"\t\t\"0\""), 24, "\"setting.mat_vsync\"\t\t\"1\"");
  ASSERT_TRUE(a.pc->files().write(kCs2Video, text, platform::WriteMode::truncate_existing));
  // The file is changed while the game still runs, and the process ends afterwards. The next tick
  // sees it gone and closes the session, and the drift is looked for then.
  ASSERT_TRUE(a.pc->sim_processes().end(pid, 0));
  a.pc.clock().advance(std::chrono::seconds(5));
  testing::with_clock_moving(a.pc.clock(), [&] { monitor.tick(); });

  std::vector<std::string> events;
  for (const auto& e : a.backend->emitted()) events.push_back(e.event);
  // The order is part of the check: the drift follows the session's end.
  EXPECT_EQ(events, (std::vector<std::string>{"session-started", "session-ended", "game-drift"}));
  EXPECT_EQ(dump_compact(a.backend->emitted().back().payload),
            R"({"gameId":"steam:730","game":"Counter-Strike 2","labels":["Sincronização vertical"],"dismissed":false})");
}

TEST(WireFixtures, GameOptimizationAndLatencyContextOfTheDefaultPc) {
  App a(testing::machine_file("default.json"));
  refresh_game_index(*a.state);
  const Answer view = a.call("get_game_optimization", {{"id", "steam:730"}});
  ASSERT_TRUE(view.resolved);
  // No profile is applied in this test, so the view compared is that of an untouched game.
  testing::expect_wire_fixture("get_game_optimization", view.value);
  const Answer latency = a.call("get_latency_context");
  ASSERT_TRUE(latency.resolved);
  testing::expect_wire_fixture("get_latency_context", latency.value);
}

}  // namespace
}  // namespace quorvel
