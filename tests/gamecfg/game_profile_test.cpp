/*
 * Pins down the built-in table of game profiles and the frame limit hints that go with it. The
 * first test compares every row with kShapes by position and adds up totals; the second checks
 * rules that hold for each row whatever its content; the rest fix single values and the exact ids
 * that have a hint. A change to the table usually needs the matching row of kShapes and the totals
 * changed with it.
 */
#include "gamecfg/game_profile.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/text.hpp"

namespace quorvel::gamecfg {
namespace {

// One expected row: how many files, tips and menu steps a profile has and whether it is read-only.
// The contents are left to the other tests.
struct ProfileShape {
  const char* id;
  std::size_t files;
  std::size_t tips;
  std::size_t menu;
  bool read_only;
};

// The order is part of the contract: every lookup takes the first row that matches.
constexpr ProfileShape kShapes[] = {
    {"cs2", 1, 6, 0, false},         {"valorant", 2, 6, 0, true},      {"league", 0, 4, 6, true},
    {"fortnite", 1, 4, 0, false},    {"apex", 1, 3, 0, false},         {"rocketleague", 1, 2, 0, false},
    {"minecraft", 1, 3, 0, false},   {"roblox", 1, 2, 0, false},       {"dota2", 1, 2, 0, false},
    {"gta5", 1, 2, 0, false},        {"gta5enhanced", 1, 3, 0, false}, {"fivem", 1, 2, 0, false},
    {"cod", 2, 4, 0, true},          {"r6", 1, 5, 0, false},           {"overwatch", 1, 2, 0, false},
    {"eafc", 3, 3, 0, false},        {"pubg", 1, 3, 0, true},          {"marvelrivals", 1, 4, 0, true},
    {"bf6", 0, 5, 11, true},         {"deadlock", 0, 4, 12, true},     {"rust", 0, 5, 10, true},
    {"tarkov", 0, 4, 11, true},      {"thefinals", 0, 4, 9, true},     {"efootball", 0, 4, 6, true},
    {"deltaforce", 0, 4, 8, true},   {"abi", 0, 3, 8, true},           {"warframe", 1, 4, 8, false},
    {"freefire_bs", 2, 5, 7, false}, {"freefire_ld", 0, 5, 10, true},
};

// Returns a reference into the table, and throws for an unknown id so that a renamed profile fails
// with its id in the message.
const GameProfile& profile(std::string_view id) {
  for (const GameProfile& p : game_profiles()) {
    if (p.id == id) return p;
  }
  throw std::runtime_error("no profile " + std::string(id));
}

TEST(GameProfiles, TwentyNineRowsInTableOrderWithTheirFilesTipsAndMenuSteps) {
  const auto profiles = game_profiles();
  // Has to stop on a mismatch, because the loop uses one index for both tables and would run past
  // the end of the shorter one.
  ASSERT_EQ(profiles.size(), std::size(kShapes));
  std::size_t files = 0, settings = 0, tips = 0, menu = 0;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const GameProfile& p = profiles[i];
    const ProfileShape& shape = kShapes[i];
    SCOPED_TRACE(shape.id);
    EXPECT_EQ(p.id, shape.id);
    EXPECT_EQ(p.files.size(), shape.files);
    EXPECT_EQ(p.tips.size(), shape.tips);
    EXPECT_EQ(p.menu.size(), shape.menu);
    EXPECT_EQ(p.read_only, shape.read_only);
    files += p.files.size();
    // Settings have no column in kShapes, so only their sum is checked; moving one setting from
    // one file to another leaves the total at 187.
    for (const ProfileFile& f : p.files) settings += f.settings.size();
    tips += p.tips.size();
    menu += p.menu.size();
  }
  EXPECT_EQ(files, 24u);
  EXPECT_EQ(settings, 187u);
  EXPECT_EQ(tips, 107u);
  EXPECT_EQ(menu, 106u);
}

TEST(GameProfiles, EveryRowIsWellFormed) {
  std::set<std::string> ids;
  for (const GameProfile& p : game_profiles()) {
    SCOPED_TRACE(p.id);
    // insert reports false in second when the id was already in the set.
    EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id";
    EXPECT_FALSE(p.exe_names.empty());
    // A name key must equal its own lower-case form, so an entry such as "Battlefield 6" would
    // fail.
    for (const std::string& key : p.name_keys) EXPECT_EQ(to_lower(key), key);
    for (const std::string& tip : p.tips) EXPECT_FALSE(tip.empty());
    for (const MenuSetting& step : p.menu) EXPECT_FALSE(step.label.empty() || step.value.empty());
    for (const ProfileFile& f : p.files) {
      SCOPED_TRACE(f.path_template);
      // Each path has to begin with a macro such as %LOCALAPPDATA%, which keeps fixed drives and
      // user names out of the table.
      EXPECT_TRUE(f.path_template.starts_with("%"));
      EXPECT_FALSE(f.settings.empty());
      // Starts anew for each file, so two files of one profile may share keys; only a repeat
      // within the same file is an error.
      std::set<std::string> keys;
      for (const ProfileSetting& s : f.settings) {
        SCOPED_TRACE(s.key);
        EXPECT_TRUE(keys.insert(s.key).second) << "key twice in one file";
        EXPECT_FALSE(s.value.empty() || s.label.empty());
        // add_if_missing means something only to the Ini reader and editor.
        EXPECT_TRUE(!s.add_if_missing || f.format == ConfigFormat::Ini);
        if (f.format == ConfigFormat::AtIndexedLines) {
          // The reader for this format never matches a key without @, so such a setting would
          // silently never apply.
          EXPECT_NE(s.key.find('@'), std::string::npos);
        }
      }
    }
  }
}

TEST(GameProfiles, DetailsThatOtherFeaturesRelyOn) {
  EXPECT_EQ(profile("dota2").launch_options, "+fps_max 0");
  // Loops over the whole table so that launch options given to another profile by mistake are
  // caught as well.
  for (const GameProfile& p : game_profiles()) {
    EXPECT_EQ(p.launch_options.has_value(), p.id == "dota2") << p.id;
  }
  EXPECT_EQ(profile("fortnite").epic_app_name, "Fortnite");
  EXPECT_EQ(profile("rocketleague").epic_app_name, "Sugar");
  // The vectors are compared in order, so rearranging the ids fails just as a missing one does.
  EXPECT_EQ(profile("eafc").steam_app_ids, (std::vector<std::string>{"4080220", "3405690", "2669320"}));
  EXPECT_EQ(profile("bf6").name_keys, (std::vector<std::string>{"battlefield 6", "battlefield™ 6"}));

  // Values that carry their own double quotes.
  const auto& minecraft = profile("minecraft").files.at(0);
  EXPECT_EQ(minecraft.format, ConfigFormat::ColonPairs);
  EXPECT_EQ(minecraft.settings.at(2).key, "graphicsPreset");
  // ColonPairs keeps the quotes as part of the value, so the table has to carry them for the text
  // to take the form the game's file uses.
  EXPECT_EQ(minecraft.settings.at(2).value, "\"fast\"");
  EXPECT_EQ(minecraft.settings.at(7).value, "\"minimized\"");

  // Files that share their settings with another.
  EXPECT_EQ(profile("fivem").files.at(0).settings.size(), 12u);
  EXPECT_EQ(profile("fivem").files.at(0).settings.at(11).label, "DirectX 11 (o mais rápido)");
  EXPECT_EQ(profile("cod").files.at(1).path_template,
            R"(%LOCALAPPDATA%\Activision\Call of Duty\players\s.1.0.cod25.txt1)");
  EXPECT_EQ(profile("eafc").files.at(2).settings.at(7).key, "TARGET_FRAME_RATE");

  const auto& overwatch = profile("overwatch").files.at(0).settings;
  // All of these may be added to a section that lacks them, whereas the first fortnite setting
  // applies only where its key already exists.
  for (const ProfileSetting& s : overwatch) EXPECT_TRUE(s.add_if_missing) << s.key;
  EXPECT_FALSE(profile("fortnite").files.at(0).settings.at(0).add_if_missing);
  EXPECT_EQ(profile("warframe").files.at(0).settings.at(3).key, "*/Graphics.EnableGlare");
  // The table keeps the placeholder unfilled; the number depends on the PC and is put in when the
  // value is compared or shown.
  EXPECT_EQ(profile("freefire_bs").files.at(1).settings.at(0).value, "{ff_cpus}");

  EXPECT_EQ(profile("cs2").tips.at(0),
            "As sombras dinâmicas ficam em \"Todas\": no modo \"Só do sol\" você deixa de ver a sombra de inimigos.");
  EXPECT_EQ(profile("efootball").menu.at(4).value, "Tela cheia (não \"sem bordas\")");
  EXPECT_EQ(profile("freefire_ld").menu.at(0).label, "LDPlayer > Configurações > Avançado > CPU");
  EXPECT_EQ(profile("freefire_ld").menu.at(0).value, "{ff_cpus} núcleos");
}

// Ids are matched whole and with case, and an id without a hint gives a default-constructed
// FpsLimitHint rather than an error.
TEST(FpsLimitHint, ExactIdsOnly) {
  const FpsLimitHint r6 = fps_limit_hint("r6");
  EXPECT_EQ(r6.config_key, "FPSLimit");
  EXPECT_EQ(r6.cap_menu, "Exibição > Limite de FPS");
  EXPECT_TRUE(r6.reflex);
  EXPECT_FALSE(r6.anti_lag2 || r6.cap_fixed_values);

  const FpsLimitHint apex = fps_limit_hint("apex");
  // Apex has no menu entry for the cap, so its hint offers a launch option instead, with {} where
  // the limit goes.
  EXPECT_FALSE(apex.cap_menu);
  EXPECT_EQ(apex.launch_template, "+fps_max {}");

  const FpsLimitHint cs2 = fps_limit_hint("cs2");
  EXPECT_TRUE(cs2.reflex && cs2.anti_lag2);
  EXPECT_TRUE(fps_limit_hint("league").cap_fixed_values);

  const FpsLimitHint empty{};
  // R6 and "r6 " test case and a trailing blank. fivem, gta5, efootball and both freefire ids are
  // real profiles that simply have no hint, so being in the profile table doesn't imply having
  // one.
  for (const char* id : {"R6", "fivem", "gta5", "efootball", "freefire_bs", "freefire_ld", "", "r6 "}) {
    EXPECT_EQ(fps_limit_hint(id), empty) << id;
  }
  // Only r6 can have its cap written into a file.
  for (const GameProfile& p : game_profiles()) {
    EXPECT_EQ(fps_limit_hint(p.id).config_key.has_value(), p.id == "r6") << p.id;
  }
}

}  // namespace
}  // namespace quorvel::gamecfg
