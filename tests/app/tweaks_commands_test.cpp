/*
 * Drives the tweak commands by name through the headless shell on a simulated PC and checks that
 * three things agree: the answer, the PC's tweak state and the Store's backups. Each test builds
 * its own App from a machine file, so nothing carries over between tests. Snapshots taken before a
 * command are compared after it, which shows that a refused or reverted change left no trace. The
 * last test invokes without waiting and pumps the backend itself.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/app_state.hpp"
#include "app/register_commands.hpp"
#include "hardware/metrics.hpp"
#include "lib/commands.hpp"
#include "shell/headless/headless.hpp"
#include "support/test_app.hpp"
#include "support/test_pc.hpp"
#include "support/tweak_pc.hpp"
#include "support/wire_fixture.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;

// The application as start-up leaves it, with the program's own command table behind the
// headless shell.
struct App : testing::TestApp {
  using TestApp::TestApp;

  // Asks list_tweaks anew on each call, so two results compare the answers given at two moments.
  std::map<std::string, bool> applied() {
    std::map<std::string, bool> out;
    for (const auto& s : call("list_tweaks").value) out[s["id"].get<std::string>()] = s["applied"].get<bool>();
    return out;
  }
};

Answer rejected(const std::string& text) { return Answer{false, Json(text)}; }

TEST(TweakCommands, OnTheDefaultPcEachTweakGoesAndComesBack) {
  App a(testing::machine_file("default.json"));
  const Answer listed = a.call("list_tweaks");
  ASSERT_TRUE(listed.resolved) << dump_compact(listed.value);
  ASSERT_EQ(listed.value.size(), 11u);
  EXPECT_EQ(listed.value[0]["id"], "power_plan");
  testing::expect_wire_fixture("list_tweaks", listed.value);
  // Both are read before the loop: before decides what each apply should report, and pc_before is
  // what the PC must look like once the applied tweaks are reverted.
  const auto before = a.applied();
  const json pc_before = testing::tweak_snapshot(*a.pc);
  EXPECT_FALSE(before.at("game_mode"));  // the default PC's user turned Game Mode off
  for (const auto& status : listed.value) {
    const std::string id = status["id"].get<std::string>();
    SCOPED_TRACE(id);
    if (!status["available"].get<bool>()) {
      EXPECT_EQ(a.call("apply_tweak", {{"id", id}}), rejected(status["note"].get<std::string>()));
      continue;
    }
    const Answer applied = a.call("apply_tweak", {{"id", id}});
    ASSERT_TRUE(applied.resolved) << dump_compact(applied.value);
    EXPECT_TRUE(applied.value["applied"].get<bool>());
    // A tweak that was already on is reported as applied but not as Quorvel's own: game_mode
    // starts false, so applying it must give true here, while one that starts true must give
    // false.
    EXPECT_EQ(applied.value["appliedByQuorvel"].get<bool>(), !before.at(id));
    const Answer reverted = a.call("revert_tweak", {{"id", id}});
    ASSERT_TRUE(reverted.resolved) << dump_compact(reverted.value);
    EXPECT_FALSE(reverted.value["appliedByQuorvel"].get<bool>());
  }
  EXPECT_EQ(a.applied(), before);
  EXPECT_EQ(testing::tweak_snapshot(*a.pc), pc_before);
  EXPECT_TRUE(a.state->store.lock()->backups.empty());
}

TEST(TweakCommands, Rejections) {
  App a(testing::machine_file("default.json"));
  // Ids match by exact case, so GAME_MODE is not game_mode.
  EXPECT_EQ(a.call("apply_tweak", {{"id", "GAME_MODE"}}), rejected("Otimização desconhecida: GAME_MODE"));
  EXPECT_EQ(a.call("revert_tweak", {{"id", "net:dns"}}), rejected("Otimização desconhecida: net:dns"));
  EXPECT_EQ(a.call("apply_tweak"),
            rejected("invalid args `id` for command `apply_tweak`: command apply_tweak missing required key id"));
  EXPECT_FALSE(a.call("revert_tweak", {{"id", 7}}).resolved);
}

TEST(TweakCommands, DeclinedElevationChangesNothingAndSaysSo) {
  App a(testing::machine_file("desktop-no-admin.json"));
  const json before = testing::tweak_snapshot(*a.pc);
  EXPECT_EQ(a.call("apply_tweak", {{"id", "hags"}}), rejected("Permissão de administrador negada."));
  EXPECT_EQ(testing::tweak_snapshot(*a.pc), before);
  EXPECT_TRUE(a.state->store.lock()->backups.empty());
}

TEST(TweakCommands, RevertAllAnswersTheStatusesAndTheErrors) {
  App a(testing::machine_file("default.json"));
  ASSERT_TRUE(a.call("apply_tweak", {{"id", "mouse_accel_off"}}).resolved);
  const Answer all = a.call("revert_all_tweaks");
  ASSERT_TRUE(all.resolved);
  std::vector<std::string> keys;
  for (const auto& member : all.value.items()) keys.push_back(member.key());
  // The comparison includes order: an object with sorted keys would give errors before tweaks and
  // fail.
  EXPECT_EQ(keys, (std::vector<std::string>{"tweaks", "errors"}));
  EXPECT_EQ(all.value["tweaks"].size(), 11u);
  EXPECT_EQ(all.value["errors"], Json::array());
  EXPECT_FALSE(a.applied().at("mouse_accel_off"));
}

TEST(TweakCommands, TwoAppliesAtOnceRunOneAfterTheOther) {
  App a(testing::machine_file("default.json"));
  // The first waits for the elevated instance while it holds the Store; the second then
  // finds the Store as the first left it, and both backups reach the state file.
  auto first = a.backend->invoke("apply_tweak", Json{{"id", "hags"}});
  auto second = a.backend->invoke("apply_tweak", Json{{"id", "game_dvr_off"}});
  // A zero wait only polls, since this thread has to go on pumping until both calls are answered.
  const auto ready = [](std::future<Answer>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  a.backend->pump_until([&] { return ready(first) && ready(second); });
  EXPECT_TRUE(first.get().resolved);
  EXPECT_TRUE(second.get().resolved);
  // Parsed from the file and not from memory, so a second save that lost the first one's backup
  // would show as one entry instead of two.
  const auto saved = parse_store(*a.pc->files().read(a.state->store.lock()->path));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->backups.size(), 2u);
}

}  // namespace
}  // namespace quorvel
