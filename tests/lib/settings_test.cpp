/*
 * Checks how settings are read from JSON, answered and updated on a simulated PC whose registry
 * each test seeds. A Fixture holds that PC together with the Store behind its lock, and passes
 * both to get_settings and update_settings. The tests then compare places that can differ: the
 * value answered, the settings in the locked Store, the state file loaded again and the registry
 * left behind. The Fixture makes the data folder before it loads the Store from it.
 */
#include <gtest/gtest.h>

#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "lib/registry_reader.hpp"
#include "lib/settings.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using platform::RegistryHive;

constexpr const char* kDataDir = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop";
// This path and the next carry the hive in front because they are keys of the JSON that seeds the
// registry; calls on the registry itself take the hive as a separate argument.
constexpr const char* kRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kApproved = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const char* kCommand = "\"C:\\Program Files\\Quorvel\\quorvel.exe\" --autostart";
// Differs from kCommand in its path, so a test can tell a Run value that was rewritten from one
// left alone.
constexpr const char* kOldCommand = "\"D:\\Antigo\\quorvel.exe\" --autostart";

struct Fixture {
  testing::TestMachine pc;
  std::unique_ptr<Guarded<Store>> store;

  explicit Fixture(const json& registry) : pc(testing::make_test_machine(json{{"registry", registry}})) {
    EXPECT_TRUE(pc->files().create_dir_all(kDataDir));
    store = std::make_unique<Guarded<Store>>(load_store(*pc, kDataDir));
  }

  Settings get() { return get_settings(*pc, *store); }
  Result<Settings> update(Settings settings) { return update_settings(*pc, *store, std::move(settings)); }

  // Answers nothing when the value is absent; the type of a present value is left for the caller
  // to check.
  std::optional<RegData> value(std::string_view key) {
    return read_registry_value(pc->registry(), RegistryHive::HKEY_CURRENT_USER, key, kAutostartValue);
  }
};

TEST(Settings, ReaderGivesEachMissingKeyItsOwnDefault) {
  const Settings read = read_settings(Json::parse(R"({"sessionFreeze": true, "freezeList": [], "other": 1})"));
  Settings expected;
  expected.sessionFreeze = true;
  // The default list has eight names, so the expected one is emptied by hand: an empty list in the
  // JSON is a given value, not a missing key.
  expected.freezeList = {};
  EXPECT_EQ(read, expected);
  EXPECT_EQ(read_settings(Json::parse("{}")).freezeList.size(), 8U);
  EXPECT_EQ(read_settings(Json::parse("{}")).freezeList[0], "OneDrive.exe");
}

// get_settings before, then update_settings with the argument, then what is stored, answered
// and left in the registry.
TEST(Settings, StartWithWindowsFollowsTheRegistry) {
  const std::string approval_key = std::string(kStartupApprovedKey);
  const std::string run_key = std::string(kRunKey);
  struct Row {
    const char* name;
    json registry;
    bool enabled_before;
    json argument;
    std::optional<std::string> run_after;  // none: absent
    // Only the presence of the approval value is compared, not its bytes.
    bool approval_after;
  };
  // The registry is written only when the argument differs from the state it shows. With the old
  // path in Run and true asked for, nothing changes; with the entry disabled and true asked for,
  // Run gets the current command and the approval value goes.
  const Row rows[] = {
      {"no entry, turned on: the Run value is created", json::object(), false, {{"startWithWindows", true}}, kCommand,
       false},
      {"entry on, turned off: the Run value is deleted, the approval kept",
       {{kRun, {{"Quorvel", kCommand}}}, {kApproved, {{"Quorvel", {{"binary", "02000000"}}}}}}, true,
       {{"startWithWindows", false}}, std::nullopt, true},
      {"same as the registry: an old path stays untouched", {{kRun, {{"Quorvel", kOldCommand}}}}, true,
       {{"startWithWindows", true}}, kOldCommand, false},
      {"disabled in the startup manager, turned on: rewritten and approval deleted",
       {{kRun, {{"Quorvel", kOldCommand}}}, {kApproved, {{"Quorvel", {{"binary", "03000000"}}}}}}, false,
       {{"startWithWindows", true}}, kCommand, false},
      {"disabled in the startup manager, turned off: both stay",
       {{kRun, {{"Quorvel", kOldCommand}}}, {kApproved, {{"Quorvel", {{"binary", "03000000"}}}}}}, false,
       {{"startWithWindows", false}}, kOldCommand, true},
      {"an empty approval value does not disable", {{kRun, {{"Quorvel", kCommand}}}, {kApproved, {{"Quorvel", {{"binary", ""}}}}}},
       true, {{"startWithWindows", true}}, kCommand, true},
      {"a Run value stored as a DWORD counts as absent", {{kRun, {{"Quorvel", 1}}}}, false, {{"startWithWindows", true}},
       kCommand, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f(row.registry);
    // Read before the update, which may change the registry this answer comes from.
    EXPECT_EQ(f.get().startWithWindows, row.enabled_before);

    const Settings argument = read_settings(Json::parse(row.argument.dump()));
    const auto answered = f.update(argument);
    ASSERT_TRUE(answered) << answered.error().text;
    EXPECT_EQ(*answered, argument);
    EXPECT_EQ(f.store->lock()->settings, argument);
    // Loading from disk again shows that the update was saved, not just kept in memory.
    EXPECT_EQ(load_store(*f.pc, kDataDir).settings, argument);

    const auto run = f.value(run_key);
    if (row.run_after) {
      ASSERT_TRUE(run && run->is_sz());
      EXPECT_EQ(std::get<std::string>(run->value), *row.run_after);
    } else {
      // A value of another type would pass as well, since it does not count as an entry.
      EXPECT_FALSE(run && run->is_sz());
    }
    EXPECT_EQ(f.value(approval_key).has_value(), row.approval_after);
  }
}

TEST(Settings, OmittedKeysStoreDefaultsNotThePreviousValues) {
  Fixture f(json::object());
  Settings first;
  first.autoBoost = true;
  first.closeToTray = false;
  first.freezeList = {"a.exe"};
  ASSERT_TRUE(f.update(first));
  // An update replaces the whole Settings: autoBoost falls back to false, closeToTray to true and
  // the list to its default names.
  ASSERT_TRUE(f.update(read_settings(Json::parse(R"({"sessionPower": true})"))));
  Settings expected;
  expected.sessionPower = true;
  EXPECT_EQ(f.get(), expected);
}

TEST(Settings, AnswersTheLiveRegistryWhileTheStoredFlagStays) {
  Fixture f(json::object());
  Settings on;
  on.startWithWindows = true;
  ASSERT_TRUE(f.update(on));
  // Removes the key behind the program's back, so the live answer and the stored flag part ways.
  ASSERT_TRUE(f.pc->sim_registry().delete_tree(RegistryHive::HKEY_CURRENT_USER, kRunKey));
  EXPECT_FALSE(f.get().startWithWindows);
  EXPECT_TRUE(f.store->lock()->settings.startWithWindows);
}

TEST(Settings, RegistryRefusalLeavesTheSettingsUnchanged) {
  Fixture f(json::object());
  f.pc->sim_registry().deny(RegistryHive::HKEY_CURRENT_USER, kRunKey, platform::sim::RegistryDenial::write);
  Settings on;
  on.startWithWindows = true;
  // Needs no registry access, yet it is held back too: a refused registry write stops the whole
  // update.
  on.autoBoost = true;
  const auto answered = f.update(on);
  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().text,
            "Sem permissão para alterar Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Quorvel");
  EXPECT_EQ(f.store->lock()->settings, Settings{});
}

TEST(Settings, FailedSaveAnswersItsTextButKeepsTheChangeInMemory) {
  Fixture f(json::object());
  // The save writes this temporary file, so the failure hits the save alone.
  f.pc->sim_files().inject_failure(std::string(kDataDir) + "\\quorvel-state.tmp", platform::sim::FileOp::write, 5);
  Settings changed;
  changed.autoBoost = true;
  const auto answered = f.update(changed);
  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().text, "Não foi possível salvar o estado: Acesso negado. (5)");
  // Unlike after a registry refusal, the new settings stay in force although the answer was an
  // error.
  EXPECT_EQ(f.get(), changed);
}

}  // namespace
}  // namespace quorvel
