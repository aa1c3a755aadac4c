/*
 * Checks that settings which differ from what an optimization wrote are found, named and, once
 * dismissed, stay marked as such until they change again. Each test puts a config file on a
 * simulated PC, applies the profile, edits the text as the game's own menu would, and asks for the
 * drift anew. The store carries state between these calls, so their order matters: a drift can
 * appear only after applying, and dismissing saves a signature of the values found at that moment.
 */
#include "gameopt/game_drift.hpp"

#include <gtest/gtest.h>

#include "gameopt/game_configs.hpp"
#include "gameopt/opt_pc.hpp"

namespace quorvel::gameopt {
namespace {

using nlohmann::json;
using namespace testing;

std::optional<GameDrift> drift_of(OptPc& t, const GameInfo& g) { return check_game_drift(*t.pc, t.store.lock(), g); }

// Replaces the first occurrence of `from`. The assertion returns from this helper alone: when the
// text is missing the file stays unwritten, the failure is recorded and the calling test runs on.
void edit(OptPc& t, const std::string& from, const std::string& to) {
  std::string text = t.read(r6_file("alpha"));
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  t.write(r6_file("alpha"), text);
}

TEST(GameDrift, AppearsIsKeptAndComesBackOnANewChange) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
  const GameInfo r6 = rainbow_six();
  EXPECT_EQ(drift_of(t, r6), std::nullopt) << "never optimized";
  ASSERT_TRUE(apply_game_configs(*t.pc, t.store.lock(), kBackupRoot, r6, 141));
  EXPECT_EQ(drift_of(t, r6), std::nullopt) << "values as applied";

  // The game's menu turns vertical sync and reflections back on.
  edit(t, "VSync=0", "VSync=1");
  edit(t, "Reflection=0", "Reflection=2");
  const GameDrift reported{"steam:359550", r6.name, {"Reflexos (~+17%)", "Sincronização vertical"}, false};
  EXPECT_EQ(drift_of(t, r6), reported) << "labels in the profile's order";

  ASSERT_TRUE(dismiss_game_drift_state(*t.pc, t.store.lock(), r6));
  // The parts are sorted by section and key, not by the order of the edits or of the labels, and
  // they carry the values: the same two settings with other values give another signature.
  EXPECT_EQ(t.saved().drift_ok.at("steam:359550"), "CUSTOM_QUALITY/Reflection=2;DISPLAY_SETTINGS/VSync=1");
  // Dismissal leaves the drift in place and sets its flag, so the result still has a value to
  // dereference.
  EXPECT_TRUE(drift_of(t, r6)->dismissed);

  edit(t, "AO=0", "AO=1");
  EXPECT_FALSE(drift_of(t, r6)->dismissed) << "one more drifted value";
  edit(t, "AO=1", "AO=0");
  EXPECT_TRUE(drift_of(t, r6)->dismissed) << "back to the kept state";
  edit(t, "VSync=1", "VSync=2");
  EXPECT_FALSE(drift_of(t, r6)->dismissed) << "a different drifted value";

  // Reapplying restores the values and forgets the dismissal.
  ASSERT_TRUE(apply_game_configs(*t.pc, t.store.lock(), kBackupRoot, r6, 141));
  EXPECT_EQ(drift_of(t, r6), std::nullopt);
  EXPECT_FALSE(t.saved().drift_ok.contains("steam:359550"));
}

TEST(GameDrift, TheCapComparedAsANumber) {
  struct Row {
    const char* name;
    std::string limit;
    std::vector<std::string> labels;
  };
  const Row rows[] = {
      {"the same number written otherwise", "FPSLimit=141.0", {}},
      {"the game reset it", "FPSLimit=0", {"Limite de FPS"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}}));
    ASSERT_TRUE(apply_game_configs(*t.pc, t.store.lock(), kBackupRoot, rainbow_six(), 141));
    edit(t, "FPSLimit=141", r.limit);
    const auto drift = drift_of(t, rainbow_six());
    // No drift and a drift without labels compare alike here; the first row expects 141.0 to equal
    // the applied 141.
    EXPECT_EQ(drift ? drift->labels : std::vector<std::string>{}, r.labels);
  }
}

TEST(GameDrift, NothingToReport) {
  // A profile that only advises never drifts, whatever its files say.
  OptPc valorant(pc_with_files(
      {{kProfileDir + "\\AppData\\Local\\VALORANT\\Saved\\Config\\x\\Windows\\GameUserSettings.ini",
        "[/Script/ShooterGame.ShooterGameUserSettings]\r\nbUseVSync=True\r\n"}}));
  const GameInfo game_valorant = game("quorvel:valorant", "VALORANT");
  // A backup is planted by hand so that the empty answer cannot come from the game counting as
  // never optimized.
  valorant.store.lock()->backups["game:quorvel:valorant"] = Backup{1, json::array()};
  EXPECT_EQ(drift_of(valorant, game_valorant), std::nullopt);

  // A deleted file is no longer compared.
  OptPc gone(pc_with_files({{r6_file("alpha"), kR6Text}}));
  ASSERT_TRUE(apply_game_configs(*gone.pc, gone.store.lock(), kBackupRoot, rainbow_six(), std::nullopt));
  ASSERT_TRUE(gone.files().remove_file(r6_file("alpha")));
  EXPECT_EQ(drift_of(gone, rainbow_six()), std::nullopt);

  // Dismissing without an optimization keeps the empty signature.
  OptPc never(pc_with_files({{r6_file("alpha"), kR6Text}}));
  ASSERT_TRUE(dismiss_game_drift_state(*never.pc, never.store.lock(), rainbow_six()));
  // at() throws for an absent key, so this also shows that an entry was stored.
  EXPECT_EQ(never.saved().drift_ok.at("steam:359550"), "");
  const auto no_profile = dismiss_game_drift_state(*never.pc, never.store.lock(), game("steam:1", "Jogo qualquer"));
  ASSERT_FALSE(no_profile);
  EXPECT_EQ(no_profile.error().text, "Este jogo ainda não tem perfil no Quorvel.");
}

// Just the second field of each entry enters the signature. Sorting makes it comparable as text,
// so finding the same values in another order does not undo a dismissal.
TEST(JoinDriftSignature, SortedWhateverTheOrderFound) {
  const std::vector<DriftEntry> one_way{{"b", "Z=1"}, {"a", "A="}};
  const std::vector<DriftEntry> other_way{{"a", "A="}, {"b", "Z=1"}};
  EXPECT_EQ(join_drift_signature(one_way), "A=;Z=1");
  EXPECT_EQ(join_drift_signature(other_way), "A=;Z=1");
  EXPECT_EQ(join_drift_signature(std::vector<DriftEntry>{{"a", "A=1"}}), "A=1");
  EXPECT_EQ(join_drift_signature({}), "");
}

TEST(GameDrift, RecordKeysInOrder) {
  EXPECT_EQ(dump_compact(to_json(GameDrift{"steam:730", "Counter-Strike 2", {"Sombras"}, true})),
            R"({"gameId":"steam:730","game":"Counter-Strike 2","labels":["Sombras"],"dismissed":true})");
}

}  // namespace
}  // namespace quorvel::gameopt
