#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/gameopt_commands.hpp"
#include "support/test_app.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;

// The application as start-up leaves it, before the warm-up has built the index.
using App = testing::TestApp;

TEST(ListGames, TheCachedListOrANewSearch) {
  App a(testing::machine_file("default.json"));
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
  EXPECT_EQ(a.call("list_games", {{"refresh", false}}).value, fresh.value);
  EXPECT_EQ(a.state->game_by_exe.lock()->at("r5apex.exe"), "Apex Legends");
  EXPECT_TRUE(a.state->profile_exes.lock()->contains("unitycrashhandler64.exe"));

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
  EXPECT_EQ(a.pc->sim_shell().opened(), std::vector<std::string>{"steam://rungameid/730"});
  EXPECT_EQ(a.call("launch_game", {{"id", "quorvel:valorant"}}).value, "Abra o VALORANT pelo launcher dele.");
}

}  // namespace
}  // namespace quorvel
