/*
 * Checks the input settings a simulated PC keeps: mouse, sticky, filter and toggle keys. They
 * start from the machine description, with defaults for what it leaves out, and changes are stored
 * where a second opening of the same PC finds them. Failures can be injected per call.
 */
#include <gtest/gtest.h>

#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;

TEST(SimInput, SettingsStartFromTheMachineFileAndHoldForEveryProcess) {
  testing::TestPc pc(json{{"input", {{"mouse", {4, 12, 1}}, {"filter_keys", {{"flags", 127}}}}}});
  platform::Displays& displays = pc->displays();
  EXPECT_EQ(displays.get_mouse(), (platform::MouseParams{4, 12, 1}));
  EXPECT_EQ(displays.get_sticky_keys(), 510u);  // Windows' default
  // Only the flags were given; the four other values are filled in with defaults.
  EXPECT_EQ(displays.get_filter_keys(), (platform::FilterKeys{127, 1000, 500, 500, 0}));

  ASSERT_TRUE(displays.set_mouse({0, 0, 0}, platform::spi::SPIF_UPDATEINIFILE | platform::spi::SPIF_SENDCHANGE));
  ASSERT_TRUE(displays.set_filter_keys({123, 900, 400, 300, 0}, 0));
  ASSERT_TRUE(displays.set_toggle_keys(58, 0));
  // Stands for another process on the same PC, so the values it reads must come from shared state.
  const auto other = pc.reopen();
  EXPECT_EQ(other->displays().get_mouse(), (platform::MouseParams{0, 0, 0}));
  EXPECT_EQ(other->displays().get_filter_keys(), (platform::FilterKeys{123, 900, 400, 300, 0}));
  EXPECT_EQ(other->displays().get_toggle_keys(), 58u);
  EXPECT_EQ(other->displays().get_sticky_keys(), 510u);

  displays.broadcast_setting_change("ImmersiveColorSet", 1000);
  EXPECT_EQ(pc->sim_input().broadcasts(), std::vector<std::string>{"ImmersiveColorSet"});
}

TEST(SimInput, FailureSwitches) {
  testing::TestPc pc(json{{"input", {{"fail", {{"set_sticky_keys", 5}, {"get_mouse", 1460}}}}}});
  EXPECT_EQ(pc->displays().set_sticky_keys(0, 0).error().code, 5u);
  EXPECT_EQ(pc->displays().get_mouse().error().code, 1460u);
  EXPECT_EQ(pc->displays().get_sticky_keys(), 510u);
  // `get_keyboard` is no known call and a mouse setting needs three numbers, so either mistake
  // stops the PC from opening.
  EXPECT_THROW(testing::TestPc(json{{"input", {{"fail", {{"get_keyboard", 5}}}}}}), std::runtime_error);
  EXPECT_THROW(testing::TestPc(json{{"input", {{"mouse", {1, 2}}}}}), std::runtime_error);
}

}  // namespace
}  // namespace quorvel
