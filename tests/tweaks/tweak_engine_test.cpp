/*
 * Applies and reverts tweaks on simulated PCs and compares four things afterwards: a snapshot of
 * the PC, the backups in the state file, the backups in the Store in memory and the count of
 * elevation prompts. An apply takes a backup, saves it and only then changes the PC; a revert uses
 * that backup, or writes a default without one, and then drops it. The TweakScenarios tests walk
 * the rows() table, while later tests bring tables of their own for failures and odd backups.
 * Expected snapshots mostly come from merging a row's patch into the snapshot taken before.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/sim/sim_files.hpp"
#include "net/adapters.hpp"
#include "net/dns_switch.hpp"
#include "power/powercfg.hpp"
#include "tweaks/elevated_dns.hpp"
#include "support/tweak_pc.hpp"
#include "tweaks/tweak_probe.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TweakPc;

constexpr const char* kDeclined = "Permissão de administrador negada.";
constexpr const char* kSaveFailed = "Não foi possível salvar o estado: Acesso negado. (5)";

// The form a DWORD has both in a backup and in a snapshot, so one helper serves either side of a
// comparison.
json dword(std::uint32_t v) { return {{"type", "dword"}, {"data", v}}; }
// A patch for one registry value; with null as the value it expects the value to be gone.
json reg(const char* path, const json& value) { return {{"registry", {{path, value}}}}; }

// Snapshots list a registry value under one flat name, with the hive first and the value name
// last. The machine description nests the value name under its key instead, so these constants do
// not fit there.
constexpr const char* kGameMode = "HKCU\\Software\\Microsoft\\GameBar\\AutoGameModeEnabled";
constexpr const char* kGameDvr = "HKCU\\System\\GameConfigStore\\GameDVR_Enabled";
constexpr const char* kAppCapture = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR\\AppCaptureEnabled";
constexpr const char* kHwSch = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\HwSchMode";
constexpr const char* kTransparency =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\EnableTransparency";
constexpr const char* kBackgroundApps =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications\\GlobalUserDisabled";
constexpr const char* kBackgroundToggle =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Search\\BackgroundAppGlobalToggle";
// One text value holds the entries of two tweaks, windowed_optimizations and vrr_optimizations, as
// name=number; pairs, so each has to leave the other's entry standing.
constexpr const char* kDx = "HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences\\DirectXUserGlobalSettings";

// One tweak on the test machine (tweak_test_machine) and on the machine where every tweak was
// made by hand (desktop-tweaked.json). Patches are JSON merge patches of the snapshot (null
// removes: the value is absent).
struct TweakRow {
  const char* id;
  // Registry tweaks keep one element per value in the order of their rules, with null for a value
  // that was absent. For the DirectX tweaks it is the old number as text, or null when the entry
  // was not there.
  json backup;                // the backup's data as the state file holds it after applying
  json applied;               // the snapshot's change by applying
  // hags is the only row with 1, and the only one that writes under HKLM.
  std::size_t apply_prompts;  // elevation prompts of one apply (and of one revert)
  json defaults;              // the change on desktop-tweaked.json by a revert without a backup
  // power_plan gives powercfg's own error without a prompt, whereas wifi_power_max and hags go to
  // the prompt and return its refusal.
  const char* declined;       // the answer when the prompt is declined and powercfg needs rights; null: applies
  std::size_t declined_prompts;
};

const std::vector<TweakRow>& rows() {
  // Some rows worked through: the hotkey tweak clears the bit worth 4 in each flag word, so 478
  // becomes 474, 127 becomes 123 and 62 becomes 58, while the filter's other four numbers stay.
  // With VRROptimizeEnable=0; stored, windowed_optimizations adds its own entry and backs up null,
  // and vrr_optimizations turns 0 into 1 and backs up "0". Their defaults take out just their own
  // entry.
  static const std::vector<TweakRow> table = {
      {"power_plan",
       {{"created", "Quorvel Desempenho"}, {"prior", "Equilibrado"}},
       {{"power", {{"active", "Quorvel Desempenho"}, {"plans", {{"Quorvel Desempenho", {0, 2}}}}}}},
       0,
       {{"power", {{"active", "Equilibrado"}}}},
       "powercfg falhou: Não é possível executar a operação. Ocorreu um erro inesperado (0x5): Acesso negado.", 0},
      {"game_mode", json::array({dword(0)}), reg(kGameMode, dword(1)), 0, reg(kGameMode, dword(0)), nullptr, 0},
      {"game_dvr_off",
       json::array({dword(1), nullptr}),
       {{"registry", {{kGameDvr, dword(0)}, {kAppCapture, dword(0)}}}},
       0,
       {{"registry", {{kGameDvr, dword(1)}, {kAppCapture, dword(1)}}}},
       nullptr, 0},
      {"hags", json::array({dword(1)}), reg(kHwSch, dword(2)), 1, reg(kHwSch, dword(1)), kDeclined, 1},
      {"windowed_optimizations",
       nullptr,
       reg(kDx, {{"type", "sz"}, {"data", "VRROptimizeEnable=0;SwapEffectUpgradeEnable=1;"}}),
       0,
       reg(kDx, {{"type", "sz"}, {"data", "VRROptimizeEnable=1;"}}),
       nullptr, 0},
      {"vrr_optimizations",
       "0",
       reg(kDx, {{"type", "sz"}, {"data", "VRROptimizeEnable=1;"}}),
       0,
       reg(kDx, {{"type", "sz"}, {"data", "SwapEffectUpgradeEnable=1;"}}),
       nullptr, 0},
      {"mouse_accel_off", {4, 12, 1}, {{"mouse", {0, 0, 0}}}, 0, {{"mouse", {6, 10, 1}}}, nullptr, 0},
      {"accessibility_hotkeys_off",
       {{"filter", 127}, {"sticky", 478}, {"toggle", 62}},
       {{"sticky", 474}, {"filter", {123, 1000, 500, 500, 0}}, {"toggle", 58}},
       0,
       {{"sticky", 510}, {"filter", {126, 1000, 500, 500, 0}}, {"toggle", 62}},
       nullptr, 0},
      {"transparency_off", json::array({dword(1)}), reg(kTransparency, dword(0)), 0, reg(kTransparency, dword(1)), nullptr, 0},
      {"background_apps_off",
       json::array({dword(0), nullptr}),
       {{"registry", {{kBackgroundApps, dword(1)}, {kBackgroundToggle, dword(0)}}}},
       0,
       {{"registry", {{kBackgroundApps, nullptr}, {kBackgroundToggle, nullptr}}}},
       nullptr, 0},
      {"wifi_power_max",
       {1, 3},
       {{"power", {{"plans", {{"Equilibrado", {0, 0}}}}}}},
       0,
       {{"power", {{"plans", {{"Alto desempenho", {0, 2}}}}}}},
       kDeclined, 1},
  };
  return table;
}

// A merge patch goes down into objects but replaces arrays whole, so a new plan joins the plans
// already there while the mouse numbers are swapped as a set.
json patched(json snapshot, const json& patch) {
  snapshot.merge_patch(patch);
  return snapshot;
}

json saved_data(TweakPc& t, const char* id) {
  const json saved = t.saved_backups();
  // Null (no backups in the file) and a missing id both give a text no row expects, because
  // operator[] on a const json must not be used with a key that is absent.
  if (!saved.is_object() || !saved.contains(id)) return "(no backup)";
  // The rows name plans in words, so the plans in the saved data are put into that form first.
  return testing::plan_names_in(*t.pc, saved[id]);
}

TEST(TweakScenarios, Apply) {
  for (const TweakRow& row : rows()) {
    SCOPED_TRACE(row.id);
    TweakPc t;
    const json before = t.snapshot();
    const auto status = t.apply(row.id);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_TRUE(status->applied);
    EXPECT_TRUE(status->appliedByQuorvel);
    EXPECT_EQ(saved_data(t, row.id), row.backup);
    // The file was checked just above, this checks the copy in memory; at() throws if the id is
    // missing there.
    EXPECT_EQ(t.store.lock()->backups.at(row.id).applied_at, 1709294400u);
    EXPECT_EQ(t.snapshot(), patched(before, row.applied));
    EXPECT_EQ(t.prompts(), row.apply_prompts);
  }
}

TEST(TweakScenarios, RevertWithBackupPutsBackWhatTheUserHad) {
  for (const TweakRow& row : rows()) {
    SCOPED_TRACE(row.id);
    TweakPc t;
    const json before = t.snapshot();
    ASSERT_TRUE(t.apply(row.id));
    const auto status = t.revert(row.id);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_FALSE(status->applied);
    EXPECT_FALSE(status->appliedByQuorvel);
    // An empty object means the file was saved with no backups left. Null, as other tests expect,
    // means that no save took place.
    EXPECT_EQ(t.saved_backups(), json::object());
    EXPECT_EQ(t.snapshot(), before);
    // One prompt to apply and one more to revert, for a tweak that needs one at all.
    EXPECT_EQ(t.prompts(), 2 * row.apply_prompts);
  }
}

TEST(TweakScenarios, RevertWithoutBackupWritesTheDefault) {
  for (const TweakRow& row : rows()) {
    SCOPED_TRACE(row.id);
    // On this machine the tweaks are in force but Quorvel has no record of the earlier values, so
    // a default is all a revert can write.
    TweakPc t(testing::machine_file("desktop-tweaked.json"));
    const json before = t.snapshot();
    const auto status = t.revert(row.id);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_FALSE(status->applied);
    EXPECT_FALSE(status->appliedByQuorvel);
    EXPECT_EQ(t.saved_backups(), json::object());
    EXPECT_EQ(t.snapshot(), patched(before, row.defaults));
    EXPECT_EQ(t.prompts(), row.apply_prompts);
  }
}

TEST(TweakScenarios, ElevationDeclined) {
  json machine = testing::tweak_test_machine();
  machine["user"]["elevation"] = "decline";
  // Makes powercfg refuse changes too; with the declined prompt alone, power_plan and
  // wifi_power_max would apply without asking.
  machine["power"]["changes_need_admin"] = true;
  for (const TweakRow& row : rows()) {
    SCOPED_TRACE(row.id);
    TweakPc t(machine);
    const json before = t.snapshot();
    const auto status = t.apply(row.id);
    // These tweaks need no rights, so the declined prompt must not be met at all: they apply in
    // full with 0 prompts.
    if (row.declined == nullptr) {
      ASSERT_TRUE(status) << status.error().text;
      EXPECT_EQ(saved_data(t, row.id), row.backup);
      EXPECT_EQ(t.snapshot(), patched(before, row.applied));
      EXPECT_EQ(t.prompts(), 0u);
      continue;
    }
    EXPECT_EQ(status, fail(row.declined));
    EXPECT_EQ(t.saved_backups(), json::object());  // saved before the change, taken back after it
    EXPECT_TRUE(t.store.lock()->backups.empty());
    EXPECT_EQ(t.snapshot(), before);
    EXPECT_EQ(t.prompts(), row.declined_prompts);
  }
}

TEST(TweakScenarios, ABackupThatCannotBeSavedChangesNothing) {
  for (const TweakRow& row : rows()) {
    SCOPED_TRACE(row.id);
    TweakPc t;
    // The save goes through a temporary file, and failing its write with error 5 stops the apply
    // between taking the backup and touching the PC.
    t.pc->sim_files().inject_failure(testing::kStateTemp, platform::sim::FileOp::write, 5);
    const json before = t.snapshot();
    EXPECT_EQ(t.apply(row.id), fail(kSaveFailed));
    EXPECT_EQ(t.saved_backups(), nullptr);
    EXPECT_TRUE(t.store.lock()->backups.empty());
    EXPECT_EQ(t.snapshot(), before);
    EXPECT_EQ(t.prompts(), 0u);
  }
}

TEST(TweakScenarios, EveryTweakMadeByHandIsLeftAlone) {
  for (const TweakRow& row : rows()) {
    SCOPED_TRACE(row.id);
    TweakPc t(testing::machine_file("desktop-tweaked.json"));
    const json before = t.snapshot();
    const auto status = t.apply(row.id);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_TRUE(status->applied);
    // Applied and made by Quorvel are told apart by the backup. None is taken here, since it would
    // record the tweaked value as the one to go back to.
    EXPECT_FALSE(status->appliedByQuorvel);
    EXPECT_EQ(t.saved_backups(), nullptr);
    EXPECT_EQ(t.snapshot(), before);
  }
}

// Windows redraws the taskbar and menus without transparency only when told that the colour
// settings changed; the other tweaks' settings are read when next needed.
TEST(TweakScenarios, OnlyTransparencyTellsTheOpenWindowsOnApplyAndRevert) {
  for (const TweakRow& row : rows()) {
    SCOPED_TRACE(row.id);
    TweakPc t;
    ASSERT_TRUE(t.apply(row.id));
    // Copied before the revert, because the simulated PC keeps adding to one list; after the
    // revert the list has to hold the expected entries twice.
    const std::vector<std::string> after_apply = t.pc->sim_input().broadcasts();
    ASSERT_TRUE(t.revert(row.id));
    const std::vector<std::string> expected =
        std::string_view(row.id) == "transparency_off" ? std::vector<std::string>{"ImmersiveColorSet"}
                                                       : std::vector<std::string>{};
    EXPECT_EQ(after_apply, expected);
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(t.pc->sim_input().broadcasts(), twice);
  }
}

TEST(TweakApply, StepsSaveTheBackupBeforeThePcChanges) {
  for (const TweakRow& row : rows()) {
    SCOPED_TRACE(row.id);
    TweakPc t;
    const json before = t.snapshot();
    std::vector<ApplyStep> seen;
    // The callback looks at the state file and the PC from inside the apply, at the moment each
    // step is reported.
    const auto status = t.apply(row.id, [&](ApplyStep step) {
      seen.push_back(step);
      switch (step) {
        case ApplyStep::backup_taken:
          EXPECT_EQ(t.saved_backups(), nullptr);
          EXPECT_EQ(t.snapshot(), before);
          break;
        case ApplyStep::backup_saved:
          EXPECT_TRUE(t.saved_backups().contains(row.id));
          EXPECT_EQ(t.snapshot(), before);
          break;
        case ApplyStep::changed:
          EXPECT_EQ(t.snapshot(), patched(before, row.applied));
          break;
      }
    });
    ASSERT_TRUE(status) << status.error().text;
    // The checks in the switch say nothing about a step that is never reported, so the full
    // sequence is compared: each step once, in this order.
    EXPECT_EQ(seen, (std::vector<ApplyStep>{ApplyStep::backup_taken, ApplyStep::backup_saved, ApplyStep::changed}));
  }
}

TEST(TweakApply, AnAppliedSettingIsLeftAsItIs) {
  // Game Mode reads applied when its value is absent; a backup already there stays untouched.
  json machine = testing::tweak_test_machine();
  machine["registry"].erase("HKCU\\Software\\Microsoft\\GameBar");
  for (const bool with_backup : {false, true}) {
    SCOPED_TRACE(with_backup ? "with a backup" : "without a backup");
    TweakPc t(machine);
    if (with_backup) t.put_backup("game_mode", json::array({dword(0)}));
    const json saved = t.saved_backups();
    const json before = t.snapshot();
    const auto status = t.apply("game_mode");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->applied);
    // The backup alone decides this flag, even for a setting that was already on before the apply.
    EXPECT_EQ(status->appliedByQuorvel, with_backup);
    EXPECT_EQ(t.saved_backups(), saved);
    EXPECT_EQ(t.store.lock()->backups.size(), with_backup ? 1u : 0u);
    EXPECT_EQ(t.snapshot(), before);
  }
}

TEST(TweakApply, ASettingUndoneOutsideTakesANewBackup) {
  TweakPc t;
  // A record left from an earlier apply, although the mouse now reads 4, 12, 1 and so is not in
  // the applied state. Keeping 9, 9, 0 would make the next revert put back numbers the user no
  // longer had.
  t.put_backup("mouse_accel_off", {9, 9, 0});
  ASSERT_TRUE(t.apply("mouse_accel_off"));
  EXPECT_EQ(saved_data(t, "mouse_accel_off"), json({4, 12, 1}));
  // put_backup stamps 1700000000, so this later time shows a new record and not just new data.
  EXPECT_EQ(t.store.lock()->backups.at("mouse_accel_off").applied_at, 1709294400u);
}

TEST(TweakApply, AFailedChangeBringsBackTheEarlierBackup) {
  json machine = testing::tweak_test_machine();
  machine["user"]["elevation"] = "decline";
  TweakPc t(machine);
  // The apply replaces this record with one for the present value before it asks, then has to put
  // the old one back when the prompt is declined. Both the null and the old time are checked, so a
  // rebuilt record would show.
  t.put_backup("hags", json::array({nullptr}));
  EXPECT_EQ(t.apply("hags"), fail(kDeclined));
  EXPECT_EQ(saved_data(t, "hags"), json::array({nullptr}));
  EXPECT_EQ(t.store.lock()->backups.at("hags").applied_at, 1700000000u);
}

TEST(TweakApply, ThePlanItMadeGoesAgainWhenItsRecordCannotBeSaved) {
  TweakPc t;
  const json before = t.snapshot();
  const auto status = t.apply("power_plan", [&](ApplyStep step) {
    // The first save has gone through by now. The failure hits the second one, which records the
    // plan that was just created; without that record a revert would not know which plan to
    // delete, so the apply removes it and goes back to the prior plan.
    if (step == ApplyStep::backup_saved) {
      t.pc->sim_files().inject_failure(testing::kStateTemp, platform::sim::FileOp::write, 5);
    }
  });
  EXPECT_EQ(status, fail(kSaveFailed));
  EXPECT_EQ(t.snapshot(), before);
  EXPECT_TRUE(t.store.lock()->backups.empty());
}

TEST(TweakApply, ReadersAndWritersThatFail) {
  struct Row {
    const char* name;
    const char* id;
    json machine_patch;
    const char* error;
    // Shows the order of the writes: sticky goes before the filter keys, so 474 stands when the
    // filter write fails, and GameDVR_Enabled goes before AppCaptureEnabled.
    json left;  // what stays changed (merge patch of the snapshot)
  };
  constexpr const char* kAppCaptureKey = "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
  const Row table[] = {
      {"the mouse cannot be read", "mouse_accel_off", {{"input", {{"fail", {{"get_mouse", 5}}}}}},
       "Erro ao ler configuração do Windows: Acesso negado. (5)", json::object()},
      {"the mouse cannot be written", "mouse_accel_off", {{"input", {{"fail", {{"set_mouse", 5}}}}}},
       "Erro ao alterar configuração do Windows: Acesso negado. (5)", json::object()},
      {"the filter keys cannot be written", "accessibility_hotkeys_off",
       {{"input", {{"fail", {{"set_filter_keys", 5}}}}}},
       "Erro ao alterar configuração do Windows: Acesso negado. (5)", {{"sticky", 474}}},
      {"the second per-user value is refused", "game_dvr_off",
       {{"registry_denied", {{std::string("HKCU\\") + kAppCaptureKey, "write"}}}},
       "Sem permissão para alterar Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR\\AppCaptureEnabled",
       reg(kGameDvr, dword(0))},
      {"the DirectX settings are refused", "windowed_optimizations",
       {{"registry_denied", {{"HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences", "write"}}}},
       "Sem permissão para alterar Software\\Microsoft\\DirectX\\UserGpuPreferences\\DirectXUserGlobalSettings",
       json::object()},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    json machine = testing::tweak_test_machine();
    machine.merge_patch(row.machine_patch);
    TweakPc t(machine);
    const json before = t.snapshot();
    EXPECT_EQ(t.apply(row.id), fail(row.error));
    EXPECT_TRUE(t.store.lock()->backups.empty());
    // contains() answers false for null as well, which is what the file gives when the mouse
    // cannot be read and no save is reached.
    EXPECT_FALSE(t.saved_backups().contains(row.id));
    EXPECT_EQ(t.snapshot(), patched(before, row.left));
  }
}

// A value whose undo record could not put it back as it is: the apply is refused before
// anything changes, rather than recording it as absent (whose revert would delete it) or as
// plain text (whose revert would change its type).
TEST(TweakApply, AValueItsBackupCannotPutBackRefusesTheApply) {
  constexpr const char* kGraphics = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
  constexpr const char* kPersonalize = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  constexpr const char* kBackground = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications";
  constexpr const char* kGameDvrKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
  constexpr const char* kDxKey = "HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences";
  // Wraps one value as key, then name, the nesting of the machine's registry, so that the loop
  // below can put it in place.
  const auto value = [](const char* key, const char* name, const json& v) { return json{{key, {{name, v}}}}; };
  struct Row {
    const char* name;
    const char* id;
    json registry;  // values put into the test machine's registry
    json denied;    // its registry_denied
    const char* error;
  };
  // The refused values are those a record could not reproduce exactly. A DWORD takes four bytes
  // and the row stores two. The text row begins with the bytes 3d d8, in UTF-16 the high half of a
  // surrogate pair, and a zero unit follows where the low half belongs. For game_dvr_off the first
  // value is fine and the second is not, and still neither is written.
  const Row table[] = {
      {"a REG_QWORD", "transparency_off", value(kPersonalize, "EnableTransparency", {{"qword", 1}}), json::object(),
       "Não foi possível guardar o valor atual de Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\"
       "EnableTransparency: o Quorvel não sabe restaurar um valor do tipo REG_QWORD."},
      {"a REG_MULTI_SZ as the second value", "game_dvr_off",
       value(kGameDvrKey, "AppCaptureEnabled", {{"multi_sz", {"1", "0"}}}), json::object(),
       "Não foi possível guardar o valor atual de Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR\\"
       "AppCaptureEnabled: o Quorvel não sabe restaurar um valor do tipo REG_MULTI_SZ."},
      {"a REG_EXPAND_SZ", "transparency_off", value(kPersonalize, "EnableTransparency", {{"expand_sz", "1"}}),
       json::object(),
       "Não foi possível guardar o valor atual de Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\"
       "EnableTransparency: o Quorvel não sabe restaurar um valor do tipo REG_EXPAND_SZ."},
      {"a DWORD of two bytes", "background_apps_off",
       value(kBackground, "GlobalUserDisabled", {{"type", 4}, {"hex", "0000"}}), json::object(),
       "Não foi possível guardar o valor atual de Software\\Microsoft\\Windows\\CurrentVersion\\"
       "BackgroundAccessApplications\\GlobalUserDisabled: o Quorvel não sabe restaurar um REG_DWORD de 2 bytes."},
      {"text that is not UTF-16", "transparency_off",
       value(kPersonalize, "EnableTransparency", {{"type", 1}, {"hex", "3dd800000000"}}), json::object(),
       "Não foi possível guardar o valor atual de Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\"
       "EnableTransparency: o Quorvel não sabe restaurar um texto que não é UTF-16 válido."},
      {"an unreadable machine value", "hags", json::object(), {{kGraphics, "read"}},
       "Não foi possível guardar o valor atual de SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers\\HwSchMode: "
       "Acesso negado. (5)"},
      {"the DirectX settings as REG_EXPAND_SZ", "windowed_optimizations",
       value(kDxKey, "DirectXUserGlobalSettings", {{"expand_sz", "VRROptimizeEnable=0;"}}), json::object(),
       "Não foi possível guardar o valor atual de Software\\Microsoft\\DirectX\\UserGpuPreferences\\"
       "DirectXUserGlobalSettings: o Quorvel não sabe restaurar um valor do tipo REG_EXPAND_SZ."},
      {"the DirectX settings unreadable", "vrr_optimizations", json::object(), {{kDxKey, "read"}},
       "Não foi possível guardar o valor atual de Software\\Microsoft\\DirectX\\UserGpuPreferences\\"
       "DirectXUserGlobalSettings: Acesso negado. (5)"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    json machine = testing::tweak_test_machine();
    for (const auto& [key, values] : row.registry.items()) {
      for (const auto& [name, v] : values.items()) machine["registry"][key][name] = v;  // replaced, not merged
    }
    machine["registry_denied"] = row.denied;
    TweakPc t(machine);
    // The simulated registry as stored, every value with its type and bytes.
    const auto stored = [&] {
      std::ifstream in(t.pc.state_dir() / "pc" / "registry.json", std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = stored();
    // A file that could not be opened would read as empty text, and two empty texts would compare
    // equal; finding "keys" rules that out.
    ASSERT_NE(before.find("\"keys\""), std::string::npos);
    // An applied setting ends the apply before a backup is tried. Reading not applied here makes
    // sure the refusal comes from the backup, also for the value that cannot be read.
    EXPECT_FALSE(probe_tweak(*t.pc, **find_tweak_def(row.id), *t.store.lock()).applied);
    EXPECT_EQ(t.apply(row.id), fail(row.error));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(t.saved_backups(), nullptr);
    EXPECT_TRUE(t.store.lock()->backups.empty());
    EXPECT_EQ(t.prompts(), 0u);
  }
}

TEST(TweakApply, UnknownOrUnavailableTweaks) {
  json old_windows = testing::tweak_test_machine();
  old_windows["registry"]["HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"]["CurrentBuildNumber"] = "19045";
  json x3d = testing::tweak_test_machine();
  x3d["registry"]["HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"]["ProcessorNameString"] =
      "AMD Ryzen 9 7950X3D 16-Core Processor";
  struct Row {
    const char* name;
    json machine;
    const char* id;
    const char* error;
  };
  // Ids are matched with their case. An unknown id and a tweak this PC does not offer are both
  // refused before a backup is saved, so the file stays without one.
  const Row table[] = {
      {"an id in upper case", testing::tweak_test_machine(), "GAME_MODE", "Otimização desconhecida: GAME_MODE"},
      {"Windows 10", old_windows, "windowed_optimizations", "Disponível só no Windows 11."},
      {"a dual-chiplet X3D", x3d, "power_plan",
       "Nos Ryzen X3D com dois chiplets, a AMD recomenda manter o plano Equilibrado: o driver dela escolhe sozinho "
       "os núcleos certos para o jogo."},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TweakPc t(row.machine);
    const json before = t.snapshot();
    EXPECT_EQ(t.apply(row.id), fail(row.error));
    EXPECT_EQ(t.saved_backups(), nullptr);
    EXPECT_EQ(t.snapshot(), before);
  }
}

// Backups as a stored file may hold them, reverted on the test machine.
TEST(TweakRevert, WhatABackupPutsBack) {
  struct Row {
    const char* name;
    const char* id;
    json data;
    json after;  // merge patch of the snapshot before the revert
  };
  // The elements are matched to the rules by position: a missing one deletes the value, a surplus
  // one is passed over. Bare flags stand for sticky, filter, toggle in that order, and a Wi-Fi
  // index is capped, so {5, 1} writes 3 and 1. The DirectX "0" goes back into its own entry, here
  // added behind the VRROptimizeEnable=0; already stored, and plan ids match whatever their case.
  const Row table[] = {
      {"a value and an absent one", "game_dvr_off", json::array({dword(1), nullptr}),
       {{"registry", {{kGameDvr, dword(1)}, {kAppCapture, nullptr}}}}},
      {"shorter than the rules: the rest is deleted", "background_apps_off", json::array({dword(1)}),
       {{"registry", {{kBackgroundApps, dword(1)}, {kBackgroundToggle, nullptr}}}}},
      {"longer than the rules: the rest is ignored", "game_mode", json::array({dword(1), dword(7)}),
       reg(kGameMode, dword(1))},
      {"a text value and the pair form", "transparency_off", json::array({json::array({"sz", "1"})}),
       reg(kTransparency, {{"type", "sz"}, {"data", "1"}})},
      {"bytes, other keys ignored", "game_mode",
       json::array({{{"type", "binary"}, {"data", {1, 0, 0, 0}}, {"note", "x"}}}),
       reg(kGameMode, {{"type", "binary"}, {"data", {1, 0, 0, 0}}})},
      {"the machine-wide value", "hags", json::array({dword(2)}), reg(kHwSch, dword(2))},
      {"the machine-wide value as 0", "hags", json::array({dword(0)}), reg(kHwSch, dword(0))},
      {"the machine-wide value as a text", "hags", json::array({{{"type", "sz"}, {"data", "2"}}}),
       reg(kHwSch, {{"type", "sz"}, {"data", "2"}})},
      {"mouse values", "mouse_accel_off", {6, 10, 0}, {{"mouse", {6, 10, 0}}}},
      {"negative mouse values", "mouse_accel_off", {-1, 10, 0}, {{"mouse", {-1, 10, 0}}}},
      {"accessibility flags as an array", "accessibility_hotkeys_off", {1, 2, 3},
       {{"sticky", 1}, {"filter", {2, 1000, 500, 500, 0}}, {"toggle", 3}}},
      {"accessibility flags with another key", "accessibility_hotkeys_off",
       {{"filter", 2}, {"sticky", 1}, {"toggle", 3}, {"x", 9}},
       {{"sticky", 1}, {"filter", {2, 1000, 500, 500, 0}}, {"toggle", 3}}},
      {"a DirectX value", "windowed_optimizations", "0",
       reg(kDx, {{"type", "sz"}, {"data", "VRROptimizeEnable=0;SwapEffectUpgradeEnable=0;"}})},
      {"Wi-Fi indexes above the highest", "wifi_power_max", {5, 1}, {{"power", {{"plans", {{"Equilibrado", {3, 1}}}}}}}},
      {"the prior plan given in upper case", "power_plan", {{"created", nullptr}, {"prior", "8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C"}},
       {{"power", {{"active", "Alto desempenho"}}}}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TweakPc t;
    t.put_backup(row.id, row.data);
    const json before = t.snapshot();
    ASSERT_TRUE(t.revert(row.id));
    EXPECT_EQ(t.snapshot(), patched(before, row.after));
    EXPECT_EQ(t.saved_backups(), json::object());
  }
}

TEST(TweakRevert, ABackupOfAShapeItCannotUseGivesTheDefaultAndGoes) {
  struct Row {
    const char* name;
    const char* id;
    json data;
    json after;
  };
  // One bad element spoils the whole backup: with a qword first, the null beside it is not
  // followed and both DVR values get their default of 1. 4294967296 is one more than a DWORD
  // holds. The DirectX row deletes the registry value itself, because the default drops
  // VRROptimizeEnable and no other entry remains. The prior plan row changes nothing, as the
  // Balanced plan is active already.
  const Row table[] = {
      {"an unknown value type", "game_dvr_off", json::array({{{"type", "qword"}, {"data", 1}}, nullptr}),
       {{"registry", {{kGameDvr, dword(1)}, {kAppCapture, dword(1)}}}}},
      {"a DWORD too large", "game_mode", json::array({{{"type", "dword"}, {"data", 4294967296ull}}}), reg(kGameMode, dword(0))},
      {"not an array", "background_apps_off", {{"data", 1}},
       {{"registry", {{kBackgroundApps, nullptr}, {kBackgroundToggle, nullptr}}}}},
      {"two mouse values", "mouse_accel_off", {6, 10}, {{"mouse", {6, 10, 1}}}},
      {"four mouse values", "mouse_accel_off", {4, 12, 0, 7}, {{"mouse", {6, 10, 1}}}},
      {"a machine-wide text too long to carry back", "hags",
       json::array({{{"type", "sz"}, {"data", std::string(257, '2')}}}), reg(kHwSch, dword(1))},
      {"a mouse value beyond 32 bits", "mouse_accel_off", {6, 10, 4294967296}, {{"mouse", {6, 10, 1}}}},
      {"mouse text", "mouse_accel_off", "6,10,1", {{"mouse", {6, 10, 1}}}},
      {"two flag words", "accessibility_hotkeys_off", {506, 122},
       {{"sticky", 478}, {"filter", {127, 1000, 500, 500, 0}}, {"toggle", 62}}},
      {"a flag word missing", "accessibility_hotkeys_off", {{"sticky", 0}, {"filter", 0}},
       {{"sticky", 478}, {"filter", {127, 1000, 500, 500, 0}}, {"toggle", 62}}},
      {"a DirectX number", "vrr_optimizations", 1, reg(kDx, nullptr)},
      {"Wi-Fi indexes as text", "wifi_power_max", {"1", "3"}, {{"power", {{"plans", {{"Equilibrado", {0, 2}}}}}}}},
      {"a negative Wi-Fi index", "wifi_power_max", {-1, 3}, {{"power", {{"plans", {{"Equilibrado", {0, 2}}}}}}}},
      {"a prior plan that is no text", "power_plan", {{"prior", 5}}, json::object()},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    TweakPc t;
    t.put_backup(row.id, row.data);
    const json before = t.snapshot();
    const auto status = t.revert(row.id);
    // Such a backup is no error to the caller: the revert succeeds, and the record goes from file
    // and memory.
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_FALSE(status->appliedByQuorvel);
    EXPECT_EQ(t.snapshot(), patched(before, row.after));
    EXPECT_EQ(t.saved_backups(), json::object());
    EXPECT_TRUE(t.store.lock()->backups.empty());
  }
}

// The flags of an object that names one of them twice cannot be told: which of the two the
// user had is unknown, so the default is written, also after a save in between.
TEST(TweakRevert, HotkeyFlagsWithARepeatedKeyAreUnreadable) {
  struct Row {
    const char* name;
    const char* data;
    nlohmann::json after;
  };
  const nlohmann::json unchanged = nlohmann::json::object();  // the default: bit 4 was set in every word
  // Given as text because a json object cannot hold one key twice. Repeats count for the three
  // flag names, even with equal values; x is passed over.
  const Row rows[] = {
      {"sticky twice", R"({"sticky": 1, "sticky": 2, "filter": 3, "toggle": 5})", unchanged},
      {"toggle twice with the same value", R"({"filter": 3, "sticky": 1, "toggle": 5, "toggle": 5})", unchanged},
      {"another key twice is ignored", R"({"sticky": 1, "filter": 3, "toggle": 5, "x": 1, "x": 2})",
       {{"sticky", 1}, {"filter", {3, 1000, 500, 500, 0}}, {"toggle", 5}}},
  };
  // The second round saves and loads the Store again, through an apply of another tweak. If that
  // kept just one of two equal keys, the revert would take the leftover for the user's flags.
  for (const bool saved_between : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (saved_between ? ", saved in between" : ""));
      TweakPc t;
      ASSERT_TRUE(t.pc->files().write(
          testing::kStateFile,
          std::string(R"({"backups": {"accessibility_hotkeys_off": {"applied_at": 1, "data": )") + row.data + "}}}",
          platform::WriteMode::create_or_truncate));
      *t.store.lock() = TweakPc::open_store(*t.pc);
      ASSERT_TRUE(t.store.lock()->backups.contains("accessibility_hotkeys_off"));
      if (saved_between) {
        ASSERT_TRUE(t.apply("game_mode"));
        *t.store.lock() = TweakPc::open_store(*t.pc);
      }
      // Taken after the apply in between, so that Game Mode's change is not counted against the
      // revert.
      const json before = t.snapshot();
      ASSERT_TRUE(t.revert("accessibility_hotkeys_off"));
      json after = t.snapshot();
      after.erase("registry");
      json expected = patched(before, row.after);
      expected.erase("registry");
      EXPECT_EQ(after, expected);
    }
  }
}

TEST(TweakRevert, PowerPlanWhosePlansMoved) {
  constexpr const char* kPowerSaver = "a1841308-3541-4fab-bc81-f71556f20b4a";
  // The plan that was active before the apply was deleted meanwhile: Balanced, and the plan the
  // apply made goes.
  {
    json machine = testing::tweak_test_machine();
    machine["power"]["plans"].push_back({{"guid", kPowerSaver}, {"name", "Economia de energia"}});
    machine["power"]["active"] = kPowerSaver;
    TweakPc t(machine);
    ASSERT_TRUE(t.apply("power_plan"));
    // The apply has made its own plan active, so this one can be deleted; powercfg does not delete
    // the active plan.
    ASSERT_TRUE(run_powercfg(*t.pc, {"/delete", kPowerSaver}));
    ASSERT_TRUE(t.revert("power_plan"));
    // The plans object is compared whole, so the plan the apply created must be gone as well.
    EXPECT_EQ(t.snapshot()["power"], json::parse(R"({"active": "Equilibrado",
                                                     "plans": {"Equilibrado": [1, 3], "Alto desempenho": [0, 2]}})"));
  }
  // The plan list cannot be read: nothing says the prior plan is still there, so Balanced, even
  // though the prior plan exists.
  {
    json machine = testing::tweak_test_machine();
    machine["power"]["plans"].push_back({{"guid", kPowerSaver}, {"name", "Economia de energia"}});
    // Neither Balanced nor the prior plan, so that a move to Balanced shows and cannot be mistaken
    // for no change.
    machine["power"]["active"] = testing::kHighPerformance;
    // Just /list fails; activating a plan still works, which the revert needs to get to Balanced.
    machine["tools"] = json::array({{{"program", "C:\\Windows\\System32\\powercfg.exe"},
                                     {"args", {"/list"}},
                                     {"exit", 1},
                                     {"stderr", "Erro inesperado."}}});
    TweakPc t(machine);
    t.put_backup("power_plan", json{{"created", nullptr}, {"prior", kPowerSaver}});
    ASSERT_TRUE(t.revert("power_plan"));
    EXPECT_EQ(t.snapshot()["power"]["active"], "Equilibrado");
    EXPECT_EQ(t.saved_backups(), json::object());
  }
}

TEST(TweakRevert, AFailedRevertKeepsItsBackupAndSavesNothing) {
  json machine = testing::tweak_test_machine();
  TweakPc t(machine);
  ASSERT_TRUE(t.apply("hags"));
  ASSERT_TRUE(t.apply("game_mode"));
  // The text is compared whole later, so even a save that wrote the same backups in another form
  // would show.
  const std::string saved_text = t.pc->files().read(testing::kStateFile).value();
  t.pc->sim_shell().set_elevation(platform::sim::Elevation::decline);
  EXPECT_EQ(t.revert("hags"), fail(kDeclined));
  EXPECT_EQ(t.pc->files().read(testing::kStateFile).value(), saved_text);
  EXPECT_TRUE(t.store.lock()->backups.contains("hags"));
}

TEST(TweakRevert, ARevertWhoseSaveFailsIsDoneButSaysSo) {
  TweakPc t;
  const json before = t.snapshot();
  ASSERT_TRUE(t.apply("mouse_accel_off"));
  // The failure stays in force until the test ends, so both reverts below report it.
  t.pc->sim_files().inject_failure(testing::kStateTemp, platform::sim::FileOp::write, 5);
  EXPECT_EQ(t.revert("mouse_accel_off"), fail(kSaveFailed));
  EXPECT_EQ(t.snapshot(), before);
  EXPECT_FALSE(t.store.lock()->backups.contains("mouse_accel_off"));
  // The backup is gone from memory: another revert writes the default.
  EXPECT_EQ(t.revert("mouse_accel_off"), fail(kSaveFailed));
  // 4, 12, 1 would mean that the old backup was still in use; 6, 10, 1 is the default.
  EXPECT_EQ(t.snapshot()["mouse"], json({6, 10, 1}));
}

TEST(TweakRevertAll, RevertsEveryTweakBackupAndCollectsTheErrors) {
  TweakPc t;
  const json before = t.snapshot();
  for (const char* id : {"game_mode", "hags", "mouse_accel_off", "power_plan"}) ASSERT_TRUE(t.apply(id));
  // Neither id is a tweak: the game record is passed over without an error, while bogus is
  // reported. Both stay in the file.
  t.put_backup("game:steam:730", {{"file", "x"}});
  t.put_backup("bogus", 1);
  t.pc->sim_shell().set_elevation(platform::sim::Elevation::decline);

  const RevertAllResult result = t.revert_all();
  EXPECT_EQ(result.errors, (std::vector<std::string>{"Otimização desconhecida: bogus", kDeclined}));
  // One status for each tweak in the catalogue, not just for the four that had backups.
  ASSERT_EQ(result.tweaks.size(), 11u);
  for (const TweakStatus& s : result.tweaks) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(s.appliedByQuorvel, s.id == "hags");
    EXPECT_EQ(s.applied, s.id == "hags");
  }
  EXPECT_EQ(t.saved_backups(), json::parse(R"({"bogus": 1, "game:steam:730": {"file": "x"}, "hags": [{"data": 1, "type": "dword"}]})"));
  // Three of the four are back; hags, whose prompt was declined, keeps both its value and its
  // backup.
  EXPECT_EQ(t.snapshot(), patched(before, reg(kHwSch, dword(2))));
}

TEST(TweakRevertAll, PutsTheDnsServersBackAfterTheTweaks) {
  TweakPc t;
  {
    // The block ends the hold on the Store before the calls on t below, which work on the same
    // Store.
    auto held = t.store.lock();
    ASSERT_TRUE(set_dns_provider(*t.pc, held, "cloudflare", elevated_dns_changer(*t.pc)));
  }
  ASSERT_TRUE(t.apply("game_mode"));
  const auto dns = [&] { return list_ipv4_adapters(t.pc->net()).at(0).dns; };
  ASSERT_EQ(dns().size(), 2u);

  const RevertAllResult result = t.revert_all();
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(t.saved_backups(), json::object());
  ASSERT_EQ(dns().size(), 1u);  // automatic again: the router's
  EXPECT_EQ(t.prompts(), 2u);   // one to switch, one to restore

  // A restore that fails adds its text after the tweaks' own.
  {
    auto held = t.store.lock();
    ASSERT_TRUE(set_dns_provider(*t.pc, held, "google", elevated_dns_changer(*t.pc)));
  }
  t.pc->sim_shell().set_elevation(platform::sim::Elevation::decline);
  // The Game Mode backup went with the first revert-all, so the DNS text stands alone in the list.
  EXPECT_EQ(t.revert_all().errors, std::vector<std::string>{kDeclined});
  EXPECT_TRUE(t.saved_backups().contains("net:dns"));
}

// The switch is undone on the adapter it was made on, or not at all: while that adapter is
// away (disabled, unplugged) the restore fails and its record waits for it to come back.
TEST(TweakRevertAll, ADnsRestoreWhileItsAdapterIsAwayFailsAndKeepsTheBackup) {
  TweakPc t;
  // No adapter of the test machine has index 40. The prompt is still shown once, so the absent
  // adapter does not spare the user the question, and the record is left as it was.
  t.put_backup("net:dns", {{"interfaceIndex", 40}, {"servers", {"192.168.0.1"}}});
  const RevertAllResult result = t.revert_all();
  EXPECT_EQ(result.errors, std::vector<std::string>{"O Windows não aceitou a troca de DNS."});
  EXPECT_EQ(t.saved_backups(), json::parse(R"({"net:dns": {"interfaceIndex": 40, "servers": ["192.168.0.1"]}})"));
  EXPECT_EQ(t.prompts(), 1u);
}

TEST(TweakRevertAll, NothingToRevertSavesNothing) {
  TweakPc t;
  const RevertAllResult result = t.revert_all();
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.tweaks.size(), 11u);
  // Null and not an empty object: with no backup to drop, the file is not written.
  EXPECT_EQ(t.saved_backups(), nullptr);
  // Pins the key names and their order in the JSON, with an empty list still written out.
  EXPECT_EQ(dump_compact(to_json(RevertAllResult{{}, {"a"}})), R"({"tweaks":[],"errors":["a"]})");
}

}  // namespace
}  // namespace quorvel
