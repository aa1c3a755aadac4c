/*
 * These tests change a simulated monitor's rate with set_display_refresh and read the result back
 * through list_displays, so the probe and the change are checked against each other. A success
 * returns the previous rate and runs the callback once; a failure returns a text, leaves the rate
 * alone and does not run the callback. The simulated displays also record the requests they
 * receive, which shows whether Windows was asked at all.
 */
#include <gtest/gtest.h>

#include "support/test_pc.hpp"
#include "hardware/display_probe.hpp"
#include "hardware/display_refresh.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

// DISPLAY1 offers 60, 120 and 144 Hz at its current 2560x1440, and 75 and 165 Hz only at
// 1920x1080. DISPLAY2 has just its current mode, and DISPLAY3 is not attached. The optional code
// is what the simulated Windows answers when DISPLAY1 is changed.
json two_monitors(std::optional<int> refuse = std::nullopt) {
  json first = {{"device", "\\\\.\\DISPLAY1"},
                {"monitor", "LG ULTRAGEAR"},
                {"mode", {{"width", 2560}, {"height", 1440}, {"hz", 60}}},
                {"modes", json::array({{{"width", 2560}, {"height", 1440}, {"hz", {60, 120, 144}}},
                                       {{"width", 1920}, {"height", 1080}, {"hz", {75, 165}}}})}};
  if (refuse) first["refuse"] = *refuse;
  return {{"displays", json::array({first,
                                    {{"device", "\\\\.\\DISPLAY2"},
                                     {"monitor", "DELL"},
                                     {"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}}},
                                    {{"device", "\\\\.\\DISPLAY3"}, {"attached", false},
                                     {"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}}}})}};
}

// The name must match exactly. An absent display gives 0, which no test expects, so a display that
// vanished from the list fails the check.
std::uint32_t current_hz(platform::Displays& displays, std::string_view device) {
  for (const DisplayInfo& d : list_displays(displays)) {
    if (d.device == device) return d.currentHz;
  }
  return 0;
}

TEST(SetDisplayRefresh, ChangesTheRateAndClearsTheCachedReport) {
  TestPc pc(two_monitors());
  int cleared = 0;
  const auto previous = set_display_refresh(pc->displays(), "\\\\.\\DISPLAY1", 144, [&] { ++cleared; });
  // The assertion stops the test here on failure, because the next line dereferences the result.
  ASSERT_TRUE(previous) << previous.error().text;
  EXPECT_EQ(*previous, 60u);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(current_hz(pc->displays(), "\\\\.\\DISPLAY1"), 144u);
  EXPECT_EQ(current_hz(pc->displays(), "\\\\.\\DISPLAY2"), 60u);

  // Only the rate was given to Windows, with the change written to the registry.
  const auto changes = pc->sim_displays().changes();
  ASSERT_EQ(changes.size(), 1u);
  // Equality, not a bit test: a request that also set width, height or depth would fail here.
  EXPECT_EQ(changes[0].mode.fields, platform::disp::DM_DISPLAYFREQUENCY);
  EXPECT_EQ(changes[0].flags, platform::disp::CDS_UPDATEREGISTRY);

  // Another process on the same PC sees the new rate; undoing answers it as the previous one.
  const auto other = pc.reopen();
  // reopen gives a second view of the same simulated PC, so the change must live in the machine
  // and not in the object that made it.
  EXPECT_EQ(current_hz(other->displays(), "\\\\.\\DISPLAY1"), 144u);
  const auto undo = set_display_refresh(other->displays(), "\\\\.\\DISPLAY1", 60, [&] { ++cleared; });
  ASSERT_TRUE(undo);
  // The undo reports 144, the rate it replaced, so a caller can go back and forth using only
  // returned values.
  EXPECT_EQ(*undo, 144u);
  EXPECT_EQ(current_hz(pc->displays(), "\\\\.\\DISPLAY1"), 60u);
}

// Asking for the current rate is no error: it still returns 60 as the previous rate and still runs
// the callback once.
TEST(SetDisplayRefresh, TheRateItAlreadyHasSucceeds) {
  TestPc pc(two_monitors());
  int cleared = 0;
  const auto previous = set_display_refresh(pc->displays(), "\\\\.\\DISPLAY2", 60, [&] { ++cleared; });
  ASSERT_TRUE(previous);
  EXPECT_EQ(*previous, 60u);
  EXPECT_EQ(cleared, 1);
}

TEST(SetDisplayRefresh, FailuresChangeNothingAndKeepTheCache) {
  struct Row {
    const char* name;
    json machine;
    const char* device;
    std::uint32_t hz;
    const char* error;
    // Separates the two kinds of failure: true when the request reached Windows and was refused,
    // false when the device was not found and no request was made.
    bool asked_windows;
  };
  // 165 and 75 Hz exist only at 1920x1080, so at 2560x1440 both are refused with -2. The codes 1
  // and -1 are passed in through two_monitors and must appear unchanged in the message.
  const Row rows[] = {
      {"a rate the display does not offer at its resolution", two_monitors(), "\\\\.\\DISPLAY1", 165,
       "O Windows não aceitou 165 Hz neste monitor (código -2).", true},
      {"a rate it offers nowhere", two_monitors(), "\\\\.\\DISPLAY1", 75, "O Windows não aceitou 75 Hz neste monitor (código -2).",
       true},
      {"Windows asks for a restart", two_monitors(1), "\\\\.\\DISPLAY1", 144,
       "O Windows não aceitou 144 Hz neste monitor (código 1).", true},
      {"Windows fails the change", two_monitors(-1), "\\\\.\\DISPLAY1", 120,
       "O Windows não aceitou 120 Hz neste monitor (código -1).", true},
      {"the device name differs in letter case", two_monitors(), "\\\\.\\display1", 144, "Monitor não encontrado.", false},
      {"an output not attached to the desktop", two_monitors(), "\\\\.\\DISPLAY3", 60, "Monitor não encontrado.", false},
      {"no such device", two_monitors(), "\\\\.\\DISPLAY9", 60, "Monitor não encontrado.", false},
      {"an empty device name", two_monitors(), "", 60, "Monitor não encontrado.", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestPc pc(r.machine);
    int cleared = 0;
    const auto result = set_display_refresh(pc->displays(), r.device, r.hz, [&] { ++cleared; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, r.error);
    EXPECT_EQ(cleared, 0);
    // Refused requests are recorded too, so an empty list proves that the lookup failed before
    // Windows was asked.
    EXPECT_EQ(!pc->sim_displays().changes().empty(), r.asked_windows);
    // DISPLAY1 is checked in every row, including those that name another device, so a change that
    // landed on the wrong monitor would show.
    EXPECT_EQ(current_hz(pc->displays(), "\\\\.\\DISPLAY1"), 60u);
  }
}

}  // namespace
}  // namespace quorvel
