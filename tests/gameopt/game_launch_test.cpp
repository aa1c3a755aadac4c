/*
 * Checks that starting a game hands its store address to the shell, and which message the user
 * gets otherwise. An id is looked up in a fixed list and the result goes straight to the launch,
 * so an unknown id and a game without an address are both reported by the launch itself. The
 * simulated shell records what it opened and can be told to refuse an address scheme.
 */
#include "gameopt/game_launch.hpp"

#include <gtest/gtest.h>

#include "support/test_machine.hpp"

namespace quorvel::gameopt {
namespace {

using nlohmann::json;

GameInfo listed(std::string id, std::string name, std::string launcher, std::string target) {
  GameInfo g;
  g.id = std::move(id);
  g.name = std::move(name);
  g.launcher = std::move(launcher);
  g.launchTarget = std::move(target);
  // Derived from the target, so a listed game cannot claim to be launchable without an address.
  g.canLaunch = !g.launchTarget.empty();
  return g;
}

const std::vector<GameInfo> kGames = {
    listed("steam:730", "Counter-Strike 2", "steam", "steam://rungameid/730"),
    listed("epic:Fortnite", "Fortnite", "epic", "com.epicgames.launcher://apps/fn%3Ax%3AFortnite?action=launch&silent=true"),
    listed("quorvel:valorant", "VALORANT", "riot", ""),
};

TEST(LaunchGame, OpensTheStoresAddressThroughTheShell) {
  struct Row {
    const char* name;
    std::string id;
    json shell;  // the PC's "shell" section
    std::string error;  // empty: the shell took the address
    std::vector<std::string> opened;
  };
  const Row rows[] = {
      {"a Steam game", "steam:730", json::object(), "", {"steam://rungameid/730"}},
      {"an Epic game", "epic:Fortnite", json::object(), "", {kGames[1].launchTarget}},
      {"a fixed-rule game opens through its own launcher", "quorvel:valorant", json::object(),
       "Abra o VALORANT pelo launcher dele.", {}},
      {"an id in other letter case is another game", "STEAM:730", json::object(), "Jogo não encontrado.", {}},
      {"no program for Steam's addresses", "steam:730", json{{"fail_open", {"steam:"}}},
       "Não foi possível abrir o Steam. Ele está instalado?", {}},
      {"no program for Epic's addresses", "epic:Fortnite", json{{"fail_open", {"com.epicgames.launcher:"}}},
       "Não foi possível abrir o Epic Games Launcher. Ele está instalado?", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own PC, so addresses opened by an earlier row cannot show up in this one.
    auto pc = quorvel::testing::make_test_machine({{"shell", row.shell}});
    const Status launched = launch_game(pc->shell(), find_listed_game(kGames, row.id));
    EXPECT_EQ(launched ? "" : launched.error().text, row.error);
    // A refused address is not recorded, so the failing rows expect an empty list.
    EXPECT_EQ(pc->sim_shell().opened(), row.opened);
  }
}

TEST(LaunchGame, StoreLabels) {
  // Launchers without a label of their own share the generic word. The match is exact: "Steam"
  // with a capital falls there too.
  const std::pair<const char*, const char*> rows[] = {{"steam", "Steam"},   {"epic", "Epic Games Launcher"},
                                                      {"ea", "EA app"},     {"emulator", "emulador"},
                                                      {"riot", "launcher"}, {"Steam", "launcher"}};
  for (const auto& [launcher, label] : rows) EXPECT_EQ(launcher_label(launcher), label) << launcher;
}

}  // namespace
}  // namespace quorvel::gameopt
