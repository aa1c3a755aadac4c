/*
 * Builds a game's optimization view on a simulated PC and compares its fields or its compact JSON
 * with what the machine description implies. A view is a snapshot: after a test changes a file,
 * the store or the processes, it calls view_of again to see the effect. The OptPc carries that
 * state from step to step, so the steps rely on their order. The executable search and the GPU
 * pin, which show up in the view as exes and gpuDedicated, are also tested directly.
 */
#include "gameopt/game_view.hpp"

#include <gtest/gtest.h>

#include "gameopt/game_configs.hpp"
#include "gameopt/game_drift.hpp"
#include "gameopt/game_gpu.hpp"
#include "gameopt/opt_pc.hpp"
#include "lib/registry_reader.hpp"

namespace quorvel::gameopt {
namespace {

using nlohmann::json;
using namespace testing;

const std::string kPrefs = "HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences";
const std::string kR6Install = "D:\\Games\\R6";

GameOptimization view_of(OptPc& t, const GameInfo& g) { return build_game_optimization_view(*t.pc, t.store.lock(), g); }

TEST(GameOptimizationView, WithoutAProfileTheDefaults) {
  OptPc t(pc_with_files({{"D:\\Games\\BG3\\bin\\bg3.exe", {{"size", 10}}}}));
  const GameOptimization view = view_of(t, game("steam:1086940", "Baldur's Gate 3", "D:\\Games\\BG3"));
  // game() sets hasProfile and bg3.exe lies in the install folder, yet profile is null and exes is
  // empty: neither the flag nor the file stands in for a profile. Comparing the whole text also
  // fixes the key order and which absent values print as null.
  EXPECT_EQ(dump_compact(to_json(view)),
            R"({"gameId":"steam:1086940","profile":null,"readOnly":false,"filesFound":0,"edits":[],"applied":false,)"
            R"("tips":[],"launchOptions":null,"exes":[],"gpuDedicated":false,"running":false,"latency":null,"drift":0,)"
            R"("driftDismissed":false,"menu":[]})");
}

TEST(GameOptimizationView, AppliedDriftedDismissedAndTheCap) {
  OptPc t(pc_with_files({{r6_file("alpha"), kR6Text}, {kR6Install + "\\RainbowSix.exe", {{"size", 10}}}}));
  const GameInfo r6 = rainbow_six();
  GameOptimization view = view_of(t, r6);
  EXPECT_EQ(view.profile, "r6");
  EXPECT_EQ(view.filesFound, 1u);
  EXPECT_FALSE(view.applied);
  EXPECT_EQ(view.drift, 0u);
  // The seven edits are the keys that differ between kR6Text and kR6Applied: the quality level,
  // five custom quality values and VSync. FPSLimit is the cap and shows up in latency instead,
  // here as capCurrent "0".
  ASSERT_EQ(view.edits.size(), 7u);
  EXPECT_EQ(view.edits[6], (ConfigEdit{"Sincronização vertical", "DISPLAY_SETTINGS/VSync", "1", "0", false}));
  EXPECT_EQ(view.latency, (GameLatencyHints{true, false, "Exibição > Limite de FPS", false, std::nullopt, true, "0"}));
  EXPECT_EQ(view.exes, std::vector<std::string>{kR6Install + "\\RainbowSix.exe"});
  EXPECT_EQ(view.tips.size(), 5u);

  ASSERT_TRUE(apply_game_configs(*t.pc, t.store.lock(), kBackupRoot, r6, 141));
  view = view_of(t, r6);
  EXPECT_TRUE(view.applied);
  EXPECT_EQ(view.latency->capCurrent, "141");
  EXPECT_TRUE(std::all_of(view.edits.begin(), view.edits.end(), [](const ConfigEdit& e) { return e.matches; }));

  std::string text = t.read(r6_file("alpha"));
  text.replace(text.find("VSync=0"), 7, "VSync=1");
  t.write(r6_file("alpha"), text);
  view = view_of(t, r6);
  // Before the apply, unmatched edits gave a drift of 0; now the same VSync=1 counts, because
  // drift is measured against what was applied.
  EXPECT_EQ(view.drift, 1u);
  EXPECT_FALSE(view.driftDismissed);
  ASSERT_TRUE(dismiss_game_drift_state(*t.pc, t.store.lock(), r6));
  EXPECT_TRUE(view_of(t, r6).driftDismissed);
  // The cap counts as drift too, though it isn't one of the seven edits, so with VSync still at 1
  // the total becomes 2. The dismissal covered just the drift present at that moment and lapses.
  // The 12 is the length of the old text, not of the shorter new one.
  text.replace(text.find("FPSLimit=141"), 12, "FPSLimit=60");
  t.write(r6_file("alpha"), text);
  view = view_of(t, r6);
  EXPECT_EQ(view.drift, 2u);
  EXPECT_FALSE(view.driftDismissed) << "a new drifted value";

  t.start("RainbowSix.exe");
  EXPECT_TRUE(view_of(t, r6).running);
}

TEST(GameOptimizationView, AdviceOnlyProfilesAndEmulators) {
  const std::string valorant_ini = kProfileDir + "\\AppData\\Local\\VALORANT\\Saved\\Config\\x\\Windows\\GameUserSettings.ini";
  OptPc t(pc_with_files({{valorant_ini, "[/Script/ShooterGame.ShooterGameUserSettings]\r\nbUseVSync=True\r\n"}}));
  // Puts a backup record under "game:" and the id, so the drift of 0 expected below cannot come
  // from a missing record, even though bUseVSync doesn't match.
  t.store.lock()->backups["game:quorvel:valorant"] = Backup{1, json::array()};
  const GameOptimization valorant = view_of(t, game("quorvel:valorant", "VALORANT"));
  EXPECT_TRUE(valorant.readOnly);
  const std::vector<ConfigEdit> shown{
      {"Sincronização vertical", "/Script/ShooterGame.ShooterGameUserSettings/bUseVSync", "True", "False", false}};
  EXPECT_EQ(valorant.edits, shown);
  EXPECT_EQ(valorant.drift, 0u);
  EXPECT_FALSE(valorant.latency->capAuto);
  EXPECT_EQ(valorant.latency->capCurrent, std::nullopt);

  const GameOptimization ld = view_of(t, game("quorvel:freefire_ld", "Free Fire (LDPlayer)"));
  EXPECT_EQ(ld.latency, std::nullopt);
  ASSERT_EQ(ld.menu.size(), 10u);
  // The values follow the processors and memory the process saw first: filled, whatever they are.
  EXPECT_TRUE(ld.menu[0].value == "2 núcleos" || ld.menu[0].value == "4 núcleos") << ld.menu[0].value;
  for (const auto& step : ld.menu) EXPECT_EQ(step.value.find('{'), std::string::npos) << step.label;
  EXPECT_EQ(view_of(t, game("quorvel:freefire_bs", "Free Fire (BlueStacks)")).latency, std::nullopt);
}

TEST(GameOptimizationView, PinnedOnlyWhenEveryExecutableIs) {
  const std::string launcher = kR6Install + "\\RainbowSix.exe";
  const std::string vulkan = kR6Install + "\\vulkan\\RainbowSix.exe";
  struct Row {
    const char* name;
    json values;
    bool dedicated;
  };
  // Pinned means each executable found has a text value, named by its full path, with
  // GpuPreference=2 among its semicolon-ended settings. One missing value, another number or a
  // value that isn't text is enough for false.
  const Row rows[] = {
      {"none pinned", json::object(), false},
      {"one of two", {{launcher, "GpuPreference=2;"}}, false},
      {"both, one among other settings", {{launcher, "GpuPreference=2;"}, {vulkan, "SwapEffectUpgradeEnable=1;GpuPreference=2;"}}, true},
      {"another preference", {{launcher, "GpuPreference=2;"}, {vulkan, "GpuPreference=1;"}}, false},
      {"not text", {{launcher, "GpuPreference=2;"}, {vulkan, 2}}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    json machine = pc_with_files({{launcher, {{"size", 1}}}, {vulkan, {{"size", 1}}}});
    machine["registry"][kPrefs] = r.values;
    OptPc t(machine);
    EXPECT_EQ(view_of(t, rainbow_six()).gpuDedicated, r.dedicated);
  }
  // A check that every executable is pinned holds trivially for an empty list, so this case needs
  // its own false.
  OptPc empty(pc_with_files(json::object()));
  EXPECT_FALSE(view_of(empty, rainbow_six()).gpuDedicated) << "no executable found";
}

TEST(FindGameExes, FiveLevelsDownAnyLetterCase) {
  OptPc t(pc_with_files({
      {kR6Install + "\\RAINBOWSIX.EXE", {{"size", 1}}},
      {kR6Install + "\\a\\b\\c\\d\\e\\RainbowSix.exe", {{"size", 1}}},
      {kR6Install + "\\a\\b\\c\\d\\e\\f\\RainbowSix.exe", {{"size", 1}}},
      {kR6Install + "\\RainbowSix_BE.exe", {{"size", 1}}},
      {kR6Install + "\\RainbowSix.exe.d\\", {{"dir", true}}},
  }));
  // Names are compared whole and without regard to case. Folder e is five levels below the install
  // folder and still searched, f is the sixth and is not. The result keeps the spelling on disk,
  // so RAINBOWSIX.EXE comes back in capitals.
  const std::vector<std::string> names{"RainbowSix.exe"};
  EXPECT_EQ(find_game_exes(t.files(), names, kR6Install),
            (std::vector<std::string>{kR6Install + "\\RAINBOWSIX.EXE", kR6Install + "\\a\\b\\c\\d\\e\\RainbowSix.exe"}));
  EXPECT_TRUE(find_game_exes(t.files(), names, "D:\\Nada").empty());
}

TEST(SetGameGpuPreference, PinThenUnpinRoundTrip) {
  const std::string launcher = kR6Install + "\\RainbowSix.exe";
  const std::string vulkan = kR6Install + "\\vulkan\\RainbowSix.exe";
  json machine = pc_with_files({{launcher, {{"size", 1}}}, {vulkan, {{"size", 1}}}});
  // A value that belongs to no game sits in the same key, so an unpin that cleared the whole key
  // would be noticed.
  machine["registry"][kPrefs] = {{"DirectXUserGlobalSettings", "SwapEffectUpgradeEnable=1;"}};
  OptPc t(machine);
  const auto pref = [&](const std::string& exe) {
    return read_registry_value(t.pc->registry(), RegistryHive::HKEY_CURRENT_USER, kGpuPreferencesKey, exe);
  };

  ASSERT_TRUE(set_game_gpu_preference(*t.pc, rainbow_six(), true));
  EXPECT_EQ(pref(launcher), RegData::sz("GpuPreference=2;"));
  EXPECT_EQ(pref(vulkan), RegData::sz("GpuPreference=2;"));
  EXPECT_TRUE(view_of(t, rainbow_six()).gpuDedicated);

  ASSERT_TRUE(set_game_gpu_preference(*t.pc, rainbow_six(), false));
  EXPECT_EQ(pref(launcher), std::nullopt);
  EXPECT_EQ(pref(vulkan), std::nullopt);
  EXPECT_EQ(pref("DirectXUserGlobalSettings"), RegData::sz("SwapEffectUpgradeEnable=1;")) << "other values untouched";
  ASSERT_TRUE(set_game_gpu_preference(*t.pc, rainbow_six(), false)) << "unpinning twice succeeds";

  // The first id has no profile, even with hasProfile set by game(); the second has one, but its
  // install folder doesn't exist on this machine. The two causes must give different messages.
  const auto no_profile = set_game_gpu_preference(*t.pc, game("steam:1", "Jogo"), true);
  EXPECT_EQ(no_profile.error().text, "Este jogo ainda não tem perfil no Quorvel.");
  const auto no_exe = set_game_gpu_preference(*t.pc, game("steam:252950", "Rocket League", "D:\\Nada"), true);
  EXPECT_EQ(no_exe.error().text, "Não encontrei o executável do jogo na pasta de instalação.");
}

TEST(GameOptimizationView, RecordKeysInOrder) {
  // Filled by hand with no PC, to cover the nested edit, latency and menu records that the default
  // view leaves empty. The {} in capLaunch is printed as it stands.
  GameOptimization view;
  view.gameId = "steam:730";
  view.profile = "cs2";
  view.edits = {{"Sombras", "setting.x", std::nullopt, "0", false}};
  view.tips = {"Dica."};
  view.exes = {"C:\\cs2.exe"};
  view.latency = GameLatencyHints{true, true, "Vídeo", false, "+fps_max {}", false, std::nullopt};
  view.menu = {{"Menu > Item", "Baixo"}};
  EXPECT_EQ(dump_compact(to_json(view)),
            R"({"gameId":"steam:730","profile":"cs2","readOnly":false,"filesFound":0,)"
            R"("edits":[{"label":"Sombras","key":"setting.x","current":null,"recommended":"0","matches":false}],)"
            R"("applied":false,"tips":["Dica."],"launchOptions":null,"exes":["C:\\cs2.exe"],"gpuDedicated":false,)"
            R"("running":false,"latency":{"reflex":true,"antiLag2":true,"capMenu":"Vídeo","capFixedValues":false,)"
            R"("capLaunch":"+fps_max {}","capAuto":false,"capCurrent":null},"drift":0,"driftDismissed":false,)"
            R"("menu":[{"label":"Menu > Item","value":"Baixo"}]})");
}

}  // namespace
}  // namespace quorvel::gameopt
