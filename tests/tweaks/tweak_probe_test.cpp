/*
 * Checks how the catalogue's tweaks are found, probed and reported, using a fake PC described in
 * JSON. A typical test takes the standard machine description, edits its registry, hardware or
 * tool answers, builds a TweakPc from it, then probes one tweak and compares the returned status.
 * The edits have to come before the TweakPc is built, because that is when the description is
 * handed over. Table tests build a new machine for each row, so no row sees another row's changes.
 * Three results are followed separately: whether the tweak can be used, whether it is in effect,
 * and which Portuguese note the user reads.
 */
#include <gtest/gtest.h>

#include "support/tweak_pc.hpp"
#include "tweaks/tweak_probe.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TweakPc;

// Both keys double as index into the machine's registry JSON, so their spelling must match the
// entries there: the first holds CurrentBuildNumber, the second ProcessorNameString.
constexpr const char* kVersionKey = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kCpuKey = "HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// Needs an id that is in the catalogue, because the lookup result is dereferenced without a check.
// The temporary from lock() lives until the return expression ends, so it is held for the whole
// probe, and the status comes back by value.
TweakStatus probe(TweakPc& t, std::string_view id) {
  return probe_tweak(*t.pc, **find_tweak_def(id), *t.store.lock());
}

// Pins the order of the rows as well as their ids: the vectors are compared element by element, so
// moving a row fails just like renaming one.
TEST(TweakCatalogue, ElevenRowsFoundByTheirExactId) {
  std::vector<std::string> ids;
  for (const TweakDef& row : tweak_catalogue()) ids.emplace_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"power_plan", "game_mode", "game_dvr_off", "hags", "windowed_optimizations",
                                           "vrr_optimizations", "mouse_accel_off", "accessibility_hotkeys_off",
                                           "transparency_off", "background_apps_off", "wifi_power_max"}));
  ASSERT_TRUE(find_tweak_def("hags"));
  EXPECT_EQ((*find_tweak_def("hags"))->id, "hags");
  // Near misses of a real id: another letter case, a trailing blank, the empty string and an id of
  // another form. Each must fail with a message that repeats the id exactly as given, so no
  // trimming or case folding may happen on the way.
  for (const char* unknown : {"HAGS", "hags ", "", "net:dns"}) {
    EXPECT_EQ(find_tweak_def(unknown), fail(std::string("Otimização desconhecida: ") + unknown));
  }
}

TEST(TweakCatalogue, StatusJsonHasItsTwelveKeysInOrder) {
  TweakPc t;
  // The whole text is compared, so key order, spacing, escaping and an explicit null for a missing
  // note all count. The raw string pieces are joined before the comparison, and the backslashes
  // inside them are the JSON escapes of the quotes in the description.
  EXPECT_EQ(dump_compact(to_json(probe(t, "mouse_accel_off"))),
            R"({"id":"mouse_accel_off","name":"Desligar aceleração do mouse","description":"Desativa o \"Aumentar )"
            R"(precisão do ponteiro\". O cursor passa a andar sempre a mesma distância para o mesmo movimento, o que )"
            R"(deixa a mira mais consistente.","category":"entrada","impact":"medio","requiresAdmin":false,)"
            R"("requiresRestart":false,"recommended":true,"applied":false,"appliedByQuorvel":false,"available":true,)"
            R"("note":null})");
  // The opposite flags to the mouse tweak, so a value fixed for all rows in the catalogue would be
  // noticed.
  const TweakStatus hags = probe(t, "hags");
  EXPECT_EQ(hags.category, "graficos");
  EXPECT_TRUE(hags.requiresAdmin);
  EXPECT_TRUE(hags.requiresRestart);
  EXPECT_FALSE(hags.recommended);
}

// An absent value stands for the Windows default, and applied says whether that default already
// matches the tweak. With an empty registry, game_mode is applied because the feature counts as
// on, while game_dvr_off is not because recording counts as on too. A text "1" is not taken for
// the number 1, and game_dvr_off needs both of its values at 0.
TEST(TweakProbe, RegistryValuesAbsentOrOfAnotherType) {
  struct Row {
    const char* name;
    const char* id;
    json registry;  // replaces the test machine's per-user and machine-wide tweak values
    bool applied;
  };
  const Row table[] = {
      {"Game Mode absent counts as on", "game_mode", json::object(), true},
      {"background recording absent counts as on", "game_dvr_off", json::object(), false},
      {"background apps absent count as allowed", "background_apps_off", json::object(), false},
      {"scheduling absent is not assumed", "hags", json::object(), false},
      {"Game Mode as text", "game_mode", {{"HKCU\\Software\\Microsoft\\GameBar", {{"AutoGameModeEnabled", "1"}}}}, false},
      {"both recording values off", "game_dvr_off",
       {{"HKCU\\System\\GameConfigStore", {{"GameDVR_Enabled", 0}}},
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", {{"AppCaptureEnabled", 0}}}},
       true},
      {"only the first recording value off", "game_dvr_off", {{"HKCU\\System\\GameConfigStore", {{"GameDVR_Enabled", 0}}}},
       false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    json machine = testing::tweak_test_machine();
    // Starts a registry with just the build and processor keys, so that no other value of the
    // standard machine can decide the result. The row's keys are then merged in.
    json registry = {{kVersionKey, machine["registry"][kVersionKey]}, {kCpuKey, machine["registry"][kCpuKey]}};
    registry.update(row.registry);
    machine["registry"] = registry;
    TweakPc t(machine);
    const TweakStatus s = probe(t, row.id);
    EXPECT_EQ(s.applied, row.applied);
    EXPECT_TRUE(s.available);
  }
}

// The note follows an order. An adapter with scheduling enabled gives the active note, even beside
// an unsupported one. The tweak becomes unavailable when the adapters listed are all known to be
// unsupported; an empty list or one unknown adapter keeps it available with the confirm note. The
// four-thread warning replaces the supported note but not the unsupported one.
TEST(TweakProbe, GpuScheduling) {
  constexpr const char* kConfirm =
      "Não foi possível confirmar se sua placa suporta. Precisa de GeForce GTX 1000+, Radeon RX 5000+ ou Intel Arc.";
  constexpr const char* kFourThreads =
      "Seu processador tem 4 threads: nesses, o agendamento pela placa de vídeo pode até tirar um pouco de FPS. Só "
      "ligue se for usar o DLSS Frame Generation.";
  const json supported = {{"hags", {{"supported", true}, {"enabled", false}}}};
  const json unsupported = {{"hags", {{"supported", false}, {"enabled", false}}}};
  const json unknown = {{"kmt_open_fails", true}};  // its scheduling state cannot be asked
  struct Row {
    const char* name;
    json adapters;
    int threads;
    bool available;
    // A plain pointer, since every row expects a note. Comparing it with the status's optional
    // also fails when that optional is empty.
    const char* note;
    bool recommended;
  };
  // One adapter in an explicit list: a brace list of one json value is that value to one
  // compiler and a list of it to another.
  const Row table[] = {
      {"supported, off", json::array({supported}), 16, true, "Sua placa suporta. Depois de aplicar, reinicie o PC.", false},
      {"on in one of two", {unsupported, {{"hags", {{"supported", true}, {"enabled", true}}}}}, 8, true,
       "Ativo agora na sua placa de vídeo.", false},
      {"no hardware adapter", json::array(), 8, true, kConfirm, false},
      {"one unsupported, one unknown", {unsupported, unknown}, 8, true, kConfirm, false},
      {"both unsupported", {unsupported, unsupported}, 8, false,
       "Sua placa de vídeo ou driver não suporta este recurso (precisa de GeForce GTX 1000+, Radeon RX 5000+ ou "
       "Intel Arc).",
       false},
      {"supported on four threads", json::array({supported}), 4, true, kFourThreads, false},
      {"unsupported on four threads keeps its note", json::array({unsupported}), 4, false,
       "Sua placa de vídeo ou driver não suporta este recurso (precisa de GeForce GTX 1000+, Radeon RX 5000+ ou "
       "Intel Arc).",
       false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    json machine = testing::tweak_test_machine();
    machine["gpus"] = json::array();
    // Each adapter is copied because the row is const and the name and vendor are still to be
    // added. The name uses the list size before the push, giving "GPU 0" and then "GPU 1".
    for (json adapter : row.adapters) {
      adapter.update({{"name", "GPU " + std::to_string(machine["gpus"].size())}, {"vendor_id", "0x10DE"}});
      machine["gpus"].push_back(adapter);
    }
    // Cores equal logical processors here, so a row with 4 describes a processor with four threads
    // on four cores.
    machine["processors"] = {{"logical", row.threads}, {"cores", row.threads}};
    TweakPc t(machine);
    const TweakStatus s = probe(t, "hags");
    EXPECT_EQ(s.available, row.available);
    EXPECT_EQ(s.note, row.note);
    EXPECT_EQ(s.recommended, row.recommended);
  }
}

// The processor check comes before the battery check: the 7950X3D on battery gets the chiplet
// note, not the one about draining the charge, and is the one row that is unavailable. A null,
// unknown or unreadable battery gives no note, as on a desktop. The 7800X3D row also carries
// trailing blanks in its brand.
TEST(TweakProbe, PerformancePlanNotes) {
  constexpr const char* kX3d =
      "Nos Ryzen X3D com dois chiplets, a AMD recomenda manter o plano Equilibrado: o driver dela escolhe sozinho os "
      "núcleos certos para o jogo.";
  struct Row {
    const char* name;
    const char* brand;
    json battery;
    bool available;
    // Unlike a plain string, the empty optional lets a row demand that there be no note at all.
    std::optional<std::string> note;
  };
  const Row table[] = {
      {"a desktop", "AMD Ryzen 7 5800X 8-Core Processor", nullptr, true, std::nullopt},
      {"a notebook on mains", "AMD Ryzen 7 5800X 8-Core Processor", {{"percent", 80}, {"on_ac", true}}, true,
       "Em notebook, prefira ativar \"Plano de desempenho só durante o jogo\" na Sessão de Jogo: assim ele não "
       "esquenta o tempo todo."},
      {"a notebook on battery", "AMD Ryzen 7 5800X 8-Core Processor", {{"percent", 80}, {"on_ac", false}}, true,
       "Seu notebook está na bateria: este plano vai consumir a carga mais rápido."},
      {"a battery Windows does not know", "AMD Ryzen 7 5800X 8-Core Processor", "unknown", true, std::nullopt},
      {"the power status cannot be read", "AMD Ryzen 7 5800X 8-Core Processor", {{"fail", 5}}, true, std::nullopt},
      {"a 7950X3D on battery", "AMD Ryzen 9 7950X3D 16-Core Processor", {{"percent", 80}, {"on_ac", false}}, false, kX3d},
      {"a 7800X3D", "AMD Ryzen 7 7800X3D 8-Core Processor          ", nullptr, true, std::nullopt},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    json machine = testing::tweak_test_machine();
    machine["registry"][kCpuKey]["ProcessorNameString"] = row.brand;
    machine["battery"] = row.battery;
    TweakPc t(machine);
    const TweakStatus s = probe(t, "power_plan");
    EXPECT_EQ(s.available, row.available);
    EXPECT_EQ(s.note, row.note);
    // No row touches the active power plan, so applied stays false whatever the processor or
    // battery.
    EXPECT_FALSE(s.applied);
  }
}

// The model has to match in any letter case, with or without the core count behind it. X3D alone
// is not enough, as the 7800X3D and 9800X3D show, nor is the number alone, as the 7950X shows. An
// empty brand counts as no match.
TEST(TweakProbe, DualChipletX3dBrands) {
  const std::pair<const char*, bool> table[] = {
      {"AMD Ryzen 9 7950X3D 16-Core Processor", true},   {"AMD Ryzen 9 7900X3D 12-Core Processor", true},
      {"AMD Ryzen 9 9950X3D 16-Core Processor", true},   {"amd ryzen 9 9900x3d", true},
      {"AMD Ryzen 7 7800X3D 8-Core Processor", false},   {"AMD Ryzen 7 9800X3D 8-Core Processor", false},
      {"AMD Ryzen 9 7950X 16-Core Processor", false},    {"", false},
  };
  for (const auto& [brand, dual] : table) EXPECT_EQ(is_dual_ccd_x3d_brand(brand), dual) << brand;
}

TEST(TweakProbe, PlanThatCannotBeReadGivesPowercfgsText) {
  json machine = testing::tweak_test_machine();
  // Makes the query for the active plan exit with 1 and a line on stderr. The probe must still
  // return a status: the tweak stays available, counts as not applied, and the note carries the
  // tool's text without its line break.
  machine["tools"] = json::array({{{"program", "C:\\Windows\\System32\\powercfg.exe"},
                                   {"args", {"/getactivescheme"}},
                                   {"exit", 1},
                                   {"stderr", "Erro inesperado.\r\n"}}});
  TweakPc t(machine);
  const TweakStatus s = probe(t, "power_plan");
  EXPECT_TRUE(s.available);
  EXPECT_FALSE(s.applied);
  EXPECT_EQ(s.note, "powercfg falhou: Erro inesperado.");
}

// Availability comes from the build number and applied from the settings text, independently:
// build 19045 with the pair set is unavailable yet applied. "+22000" shows that a leading plus is
// accepted and that 22000 is already high enough, while "22631a" is rejected whole instead of
// being read as 22631. In the text, blanks around key and value are ignored, the key's letter case
// counts, and the first of two equal keys decides.
TEST(TweakProbe, DirectXUserSettings) {
  struct Row {
    const char* name;
    const char* build;
    std::optional<std::string> text;
    const char* id;
    bool available;
    bool applied;
  };
  const Row table[] = {
      {"Windows 10 with the pair", "19045", "SwapEffectUpgradeEnable=1;", "windowed_optimizations", false, true},
      {"a build with a plus sign", "+22000", "SwapEffectUpgradeEnable=1;", "windowed_optimizations", true, true},
      {"a build that is no number", "22631a", "SwapEffectUpgradeEnable=1;", "windowed_optimizations", false, true},
      {"blanks around key and value", "22631", " VRROptimizeEnable = 1 ;", "vrr_optimizations", true, true},
      {"the pair off", "22631", "SwapEffectUpgradeEnable=1;VRROptimizeEnable=0;", "vrr_optimizations", true, false},
      {"another letter case", "22631", "vrroptimizeenable=1;", "vrr_optimizations", true, false},
      {"the first of two pairs wins", "22631", "VRROptimizeEnable=0;VRROptimizeEnable=1;", "vrr_optimizations", true,
       false},
      {"no settings value", "22631", std::nullopt, "vrr_optimizations", true, false},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    json machine = testing::tweak_test_machine();
    machine["registry"][kVersionKey]["CurrentBuildNumber"] = row.build;
    json& dx = machine["registry"]["HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences"];
    if (row.text) {
      dx["DirectXUserGlobalSettings"] = *row.text;
    } else {
      // Removes the value itself, which is a different case from a value holding empty text.
      dx.erase("DirectXUserGlobalSettings");
    }
    TweakPc t(machine);
    const TweakStatus s = probe(t, row.id);
    EXPECT_EQ(s.available, row.available);
    // The expected note is derived from the availability column: these two tweaks explain
    // themselves just when they are unavailable.
    EXPECT_EQ(s.note, row.available ? std::nullopt : std::optional<std::string>("Disponível só no Windows 11."));
    EXPECT_EQ(s.applied, row.applied);
  }
}

// A failed read must not pass for a setting that is off or on: the tweak stays available and
// unapplied, and the note ends with the Windows error code, 5 for access denied.
TEST(TweakProbe, InputSettingsThatCannotBeRead) {
  struct Row {
    const char* id;
    const char* call;
  };
  for (const Row& row : {Row{"mouse_accel_off", "get_mouse"}, Row{"accessibility_hotkeys_off", "get_toggle_keys"}}) {
    SCOPED_TRACE(row.call);
    json machine = testing::tweak_test_machine();
    machine["input"]["fail"] = {{row.call, 5}};
    TweakPc t(machine);
    const TweakStatus s = probe(t, row.id);
    EXPECT_TRUE(s.available);
    EXPECT_FALSE(s.applied);
    EXPECT_EQ(s.note, "Erro ao ler configuração do Windows: Acesso negado. (5)");
  }
}

// Availability needs a Wi-Fi adapter that is up; interface type 71 is Wi-Fi and 6 is Ethernet, so
// a wired link or a Wi-Fi adapter that is down does not count. Applied needs the setting at 0, as
// in the {0, 0} rows, while {1, 3} is not applied. When both problems occur, the unreadable note
// wins over the one about not using Wi-Fi.
TEST(TweakProbe, WifiPowerSaving) {
  constexpr const char* kNoWifi = "Seu PC não está usando Wi-Fi agora (ou não tem Wi-Fi).";
  constexpr const char* kUnreadable = "Não foi possível ler o ajuste de energia do Wi-Fi.";
  const json wired = {{"guid", "{0}"}, {"name", "Ethernet"}, {"if_index", 4}, {"if_type", 6}, {"up", true}};
  const json wifi_down = {{"guid", "{1}"}, {"name", "Wi-Fi"}, {"if_index", 5}, {"if_type", 71}, {"up", false}};
  const json wifi_up = {{"guid", "{2}"}, {"name", "Wi-Fi 2"}, {"if_index", 6}, {"if_type", 71}, {"up", true}};
  // The program and arguments spell out one exact powercfg query, which then exits with 1 and no
  // text, so the expected note is a fixed sentence without tool output.
  const json unreadable = json::array({{{"program", "C:\\Windows\\System32\\powercfg.exe"},
                                        {"args", {"/qh", "SCHEME_CURRENT", "19cbb8fa-5279-450e-9fac-8a3d5fedd0c1",
                                                  "12bbebe6-58d6-4636-95bb-3217ef867c1a"}},
                                        {"exit", 1}}});
  struct Row {
    const char* name;
    json adapters;
    json wifi_values;  // the active plan's AC and DC
    json tools;
    bool available;
    bool applied;
    std::optional<std::string> note;
  };
  const Row table[] = {
      {"on Wi-Fi", {wired, wifi_down, wifi_up}, {1, 3}, json::array(), true, false, std::nullopt},
      {"on Wi-Fi, no power saving", json::array({wifi_up}), {0, 0}, json::array(), true, true, std::nullopt},
      {"wired only, the setting still read", {wired, wifi_down}, {0, 0}, json::array(), false, true, kNoWifi},
      {"the setting cannot be read", json::array({wifi_up}), {0, 0}, unreadable, true, false, kUnreadable},
      {"wired, the setting cannot be read", json::array({wired}), {0, 0}, unreadable, false, false, kUnreadable},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    json machine = testing::tweak_test_machine();
    machine["net"]["adapters"] = row.adapters;
    machine["power"]["plans"][0]["values"][testing::kWifiSetting] = {{"ac", row.wifi_values[0]}, {"dc", row.wifi_values[1]}};
    machine["tools"] = row.tools;
    TweakPc t(machine);
    const TweakStatus s = probe(t, "wifi_power_max");
    EXPECT_EQ(s.available, row.available);
    EXPECT_EQ(s.applied, row.applied);
    EXPECT_EQ(s.note, row.note);
    // Holds for the row with Wi-Fi up and an unreadable setting. Applying there must fail with the
    // same text that the status shows, so the user reads one explanation in both places.
    if (row.available && !row.applied && row.note) {
      EXPECT_EQ(t.apply("wifi_power_max"), fail(*row.note));
    }
  }
}

// The mark depends on a stored backup, not on the current setting: transparency_off has one and is
// marked although it is not applied. The backup named Game_Mode must not mark game_mode, since ids
// are compared with their letter case, and an empty backup still counts.
TEST(TweakProbe, AppliedByQuorvelIsTheBackupOfTheExactId) {
  TweakPc t;
  t.put_backup("Game_Mode", json::array());
  t.put_backup("transparency_off", json::array());
  std::vector<std::string> by_quorvel;
  for (const TweakStatus& s : tweak_statuses(*t.pc, *t.store.lock())) {
    if (s.appliedByQuorvel) by_quorvel.push_back(s.id);
    if (s.id == "transparency_off") {
      EXPECT_FALSE(s.applied);
    }
  }
  EXPECT_EQ(by_quorvel, std::vector<std::string>{"transparency_off"});
}

TEST(TweakProbe, AccessibilityReadsEachHotKeyFlag) {
  for (const char* which : {"sticky_keys", "toggle_keys"}) {
    SCOPED_TRACE(which);
    json machine = testing::tweak_test_machine();
    // In 506, 122 and 58 the bit of value 4, the hot key flag, is clear, so the shortcuts are off
    // and the tweak counts as applied.
    machine["input"] = {{"sticky_keys", 506}, {"filter_keys", {{"flags", 122}}}, {"toggle_keys", 58}};
    TweakPc off(machine);
    EXPECT_TRUE(probe(off, "accessibility_hotkeys_off").applied);
    // Sets that bit for one feature and leaves the other two as they were. A single active hot key
    // is enough to make the tweak not applied, so the probe has to look at each of them.
    machine["input"][which] = 4;
    TweakPc one_on(machine);
    EXPECT_FALSE(probe(one_on, "accessibility_hotkeys_off").applied);
  }
}

}  // namespace
}  // namespace quorvel
