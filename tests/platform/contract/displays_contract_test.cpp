/*
 * Exercises the display, mouse and accessibility-key calls reached through machine_, comparing
 * what they answer before and after each attempted change. The enumeration helpers count an index
 * upwards until a call returns nothing; primary() builds on outputs(), and the name it returns
 * feeds the mode tests. Display modes are only refused or tried with CDS_TEST, so the screen must
 * keep its mode throughout. Mouse and hot-key settings really are written, so those tests read the
 * old values first and hand them to a Restore guard. The two accessibility tests split on
 * accessibility_keys_settable(), so one of them skips on a given machine.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contract/contract_pc.hpp"
#include "common/text.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;

// These are the four members same_mode compares. In a mode passed to Windows the mask says which
// members count, so a zero in a member it does not name is not a request for zero.
constexpr std::uint32_t kModeFields =
    disp::DM_BITSPERPEL | disp::DM_PELSWIDTH | disp::DM_PELSHEIGHT | disp::DM_DISPLAYFREQUENCY;

// The fields mask stays out of the comparison: two modes that name different members are still
// equal when these four values agree.
bool same_mode(const DisplayMode& a, const DisplayMode& b) {
  return a.pels_width == b.pels_width && a.pels_height == b.pels_height && a.bits_per_pel == b.bits_per_pel &&
         a.display_frequency == b.display_frequency;
}

// Used in failure messages, for example "1920x1080x32 @ 60 Hz".
std::string describe(const DisplayMode& m) {
  return std::to_string(m.pels_width) + "x" + std::to_string(m.pels_height) + "x" + std::to_string(m.bits_per_pel) +
         " @ " + std::to_string(m.display_frequency) + " Hz";
}

// Runs `restore` when the test ends, however it ends: a setting the test changed goes back.
class Restore {
 public:
  // The callable must not be empty: calling an empty std::function throws, and an exception
  // leaving the destructor ends the program.
  explicit Restore(std::function<void()> restore) : restore_(std::move(restore)) {}
  ~Restore() { restore_(); }
  // A copy would run the same restoration a second time, so copying is ruled out.
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  std::function<void()> restore_;
};

class DisplaysContract : public Contract {
 protected:
  // Bound after the Contract base is constructed, so machine_ already exists here.
  Displays& displays_ = machine_.displays();

  // With no device name the call lists the display outputs themselves; given an output's name, it
  // lists the monitors on that output.
  std::vector<DisplayDevice> outputs() {
    std::vector<DisplayDevice> out;
    // The bound only stops the loop if the call never reports the end of the list.
    for (std::uint32_t index = 0; index < 32; ++index) {
      auto device = displays_.enum_display_device(std::nullopt, index, 0);
      if (!device) break;
      out.push_back(std::move(*device));
    }
    return out;
  }

  std::string primary() {
    for (const DisplayDevice& d : outputs()) {
      if (d.state_flags & disp::DISPLAY_DEVICE_PRIMARY_DEVICE) return d.device_name;
    }
    // ASSERT macros need a function returning void, so this records a failure and goes on with a
    // fallback name; the test fails either way.
    ADD_FAILURE() << "no display is primary";
    return "\\\\.\\DISPLAY1";
  }

  // Indexes start at 0 and run without gaps, so the first refusal marks the end of the list; 5000
  // is just a ceiling against an endless one.
  std::vector<DisplayMode> modes(const std::string& device) {
    std::vector<DisplayMode> out;
    for (std::uint32_t index = 0; index < 5000; ++index) {
      const auto mode = displays_.enum_settings(device, index);
      if (!mode) break;
      out.push_back(*mode);
    }
    return out;
  }
};

TEST_F(DisplaysContract, TheOutputsAreListedWithOnePrimaryAndItsMonitorNamesItsDeviceInterface) {
  const auto listed = outputs();
  ASSERT_FALSE(listed.empty());
  int primaries = 0;
  for (const DisplayDevice& d : listed) {
    SCOPED_TRACE(d.device_name);
    EXPECT_TRUE(d.device_name.starts_with("\\\\.\\DISPLAY"));
    // Windows fills fixed-size character arrays for these texts. A conversion that took the
    // terminator or the padding along would leave a NUL inside the string.
    for (const std::string* text : {&d.device_name, &d.device_string, &d.device_id}) {
      EXPECT_EQ(text->find('\0'), std::string::npos);
    }
    if (d.state_flags & disp::DISPLAY_DEVICE_PRIMARY_DEVICE) {
      // Counting is what proves there is exactly one; primary() stops at the first it finds and
      // would not notice a second.
      ++primaries;
      EXPECT_TRUE(d.state_flags & disp::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
    }
  }
  EXPECT_EQ(primaries, 1);

  const std::string output = primary();
  // Index 0 is the first monitor on the output, and the flag makes device_id its interface path
  // instead of its hardware id.
  const auto monitor = displays_.enum_display_device(output, 0, disp::EDD_GET_DEVICE_INTERFACE_NAME);
  ASSERT_TRUE(monitor);
  EXPECT_TRUE(equals_ignore_ascii_case(monitor->device_name, output + "\\Monitor0")) << monitor->device_name;
  EXPECT_TRUE(monitor->state_flags & disp::DISPLAY_DEVICE_ACTIVE);
  // "\\?\DISPLAY#<hardware id>#<instance>#{interface class}"
  const std::string& id = monitor->device_id;
  EXPECT_TRUE(starts_with_ignore_ascii_case(id, "\\\\?\\DISPLAY#")) << id;
  // One '#' follows DISPLAY, one the hardware id and one the instance, which makes three.
  EXPECT_EQ(std::count(id.begin(), id.end(), '#'), 3) << id;
  EXPECT_TRUE(id.ends_with("}")) << id;

  // The same monitor asked for without the flag must give the other form of id, which shows that
  // the flag is passed on.
  const auto plain = displays_.enum_display_device(output, 0, 0);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(starts_with_ignore_ascii_case(plain->device_id, "MONITOR\\")) << plain->device_id;

  EXPECT_FALSE(displays_.enum_display_device(std::string("\\\\.\\DISPLAY99"), 0, 0));
}

TEST_F(DisplaysContract, TheCurrentModeIsOneOfTheModesOffered) {
  const std::string device = primary();
  const auto current = displays_.current_settings(device);
  ASSERT_TRUE(current);
  // All four members must be marked as filled in, or comparing them with the offered modes would
  // mean nothing.
  EXPECT_EQ(current->fields & kModeFields, kModeFields);
  EXPECT_GT(current->pels_width, 0u);
  EXPECT_GT(current->pels_height, 0u);
  const auto offered = modes(device);
  ASSERT_FALSE(offered.empty());
  EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [&](const DisplayMode& m) { return same_mode(m, *current); }))
      << describe(*current) << " is not among the " << offered.size() << " modes offered";

  EXPECT_FALSE(displays_.current_settings("\\\\.\\DISPLAY99"));
  EXPECT_FALSE(displays_.enum_settings("\\\\.\\DISPLAY99", 0));
}

TEST_F(DisplaysContract, AModeTheOutputDoesNotOfferIsRefusedAndNothingChanges) {
  const std::string device = primary();
  const auto before = displays_.current_settings(device);
  ASSERT_TRUE(before);
  // Each row is one change to attempt, the device to attempt it on and the exact code expected
  // back.
  struct Row {
    const char* name;
    std::string device;
    DisplayMode mode;
    std::int32_t result;
  };
  // The first two rows name only the member under test, so their zeros are ignored. The last
  // passes the mode already in use, leaving the device name as the one thing to object to.
  const Row rows[] = {
      {"a resolution no display has", device, {disp::DM_PELSWIDTH | disp::DM_PELSHEIGHT, 0, 1234, 567, 0},
       disp::DISP_CHANGE_BADMODE},
      {"a refresh rate no display has", device, {disp::DM_DISPLAYFREQUENCY, 0, 0, 0, 37}, disp::DISP_CHANGE_BADMODE},
      {"an unknown device", "\\\\.\\DISPLAY99", *before, disp::DISP_CHANGE_BADPARAM},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Flags of 0 ask for a real change, not a trial, so the screen keeps its mode only because the
    // request is refused.
    EXPECT_EQ(displays_.change_display_settings_ex(row.device, row.mode, 0), row.result);
    // Read from the primary display and not from row.device, which in the last row does not exist.
    const auto now = displays_.current_settings(device);
    ASSERT_TRUE(now);
    EXPECT_TRUE(same_mode(*now, *before)) << describe(*now);
  }
}

TEST_F(DisplaysContract, ATestedChangeIsAcceptedAndNothingChanges) {
  const std::string device = primary();
  const auto before = displays_.current_settings(device);
  ASSERT_TRUE(before);
  const auto offered = modes(device);
  // Another mode the display offers: the same resolution at another rate where there is one.
  std::optional<DisplayMode> other;
  // The first different mode of the same depth is kept as a fallback, and one of the same size
  // replaces it and ends the search. From 1920x1080 at 60 Hz, an offered 1280x720 is taken first,
  // then dropped when 1920x1080 at 75 Hz turns up.
  for (const DisplayMode& m : offered) {
    if (same_mode(m, *before) || m.bits_per_pel != before->bits_per_pel) continue;
    const bool same_size = m.pels_width == before->pels_width && m.pels_height == before->pels_height;
    if (!other || same_size) other = m;
    if (same_size) break;
  }
  if (!other) GTEST_SKIP() << "the display offers no mode but " << describe(*before);
  SCOPED_TRACE(describe(*other));

  // The mask is set here so that the request names all four members, whatever mask the enumeration
  // returned.
  DisplayMode whole = *other;
  whole.fields = kModeFields;
  EXPECT_EQ(displays_.change_display_settings_ex(device, whole, disp::CDS_TEST), disp::DISP_CHANGE_SUCCESSFUL);
  // Naming the rate alone keeps the resolution and depth as they are, which the display offers.
  const DisplayMode rate_only{disp::DM_DISPLAYFREQUENCY, 0, 0, 0, before->display_frequency};
  EXPECT_EQ(displays_.change_display_settings_ex(device, rate_only, disp::CDS_TEST), disp::DISP_CHANGE_SUCCESSFUL);

  const auto after = displays_.current_settings(device);
  ASSERT_TRUE(after);
  EXPECT_TRUE(same_mode(*after, *before)) << describe(*after);
}

TEST_F(DisplaysContract, TheMouseSettingsWrittenReadBackAndAreRestored) {
  const auto before = displays_.get_mouse();
  ASSERT_TRUE(before) << before.error().text();
  // Declared after `before`, the guard is destroyed first, so the reference it captured is still
  // valid when it runs. It also covers an ASSERT that leaves the test early.
  const Restore restore([&] { (void)displays_.set_mouse(*before, 0); });
  // Acceleration the other way round: off, or Windows' default thresholds with it on.
  const MouseParams changed = (*before)[2] == 0 ? MouseParams{6, 10, 1} : MouseParams{0, 0, 0};

  // The third value differs from the old one in both cases, so reading back an unchanged setting
  // cannot pass.
  ASSERT_TRUE(displays_.set_mouse(changed, 0));
  const auto written = displays_.get_mouse();
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(*written, changed);

  // The guard discards its result, so the way back is checked here; the guard then writes the same
  // values once more.
  ASSERT_TRUE(displays_.set_mouse(*before, 0));
  EXPECT_EQ(*displays_.get_mouse(), *before);
}

TEST_F(DisplaysContract, TheAccessibilityHotKeysWrittenReadBackAndAreRestored) {
  if (!pc_->accessibility_keys_settable()) GTEST_SKIP() << "Wine refuses to set the accessibility keys";
  const auto sticky = displays_.get_sticky_keys();
  const auto filter = displays_.get_filter_keys();
  const auto toggle = displays_.get_toggle_keys();
  ASSERT_TRUE(sticky && filter && toggle);
  // Created only after all three reads are known to have succeeded, since the lambda dereferences
  // each of them.
  const Restore restore([&] {
    (void)displays_.set_sticky_keys(*sticky, 0);
    (void)displays_.set_filter_keys(*filter, 0);
    (void)displays_.set_toggle_keys(*toggle, 0);
  });

  // The keyboard shortcut of each feature, the bit the program turns off.
  ASSERT_TRUE(displays_.set_sticky_keys(*sticky ^ spi::HOTKEYACTIVE, 0));
  // The whole value is compared, so a write that disturbed any other flag would fail too.
  EXPECT_EQ(*displays_.get_sticky_keys(), *sticky ^ spi::HOTKEYACTIVE);
  // The filter keys are a record and not a plain flag word: one bit is flipped in a copy, and the
  // other members must come back unchanged.
  FilterKeys changed = *filter;
  changed.flags ^= spi::HOTKEYACTIVE;
  ASSERT_TRUE(displays_.set_filter_keys(changed, 0));
  EXPECT_EQ(*displays_.get_filter_keys(), changed);
  ASSERT_TRUE(displays_.set_toggle_keys(*toggle ^ spi::HOTKEYACTIVE, 0));
  EXPECT_EQ(*displays_.get_toggle_keys(), *toggle ^ spi::HOTKEYACTIVE);

  ASSERT_TRUE(displays_.set_sticky_keys(*sticky, 0));
  ASSERT_TRUE(displays_.set_filter_keys(*filter, 0));
  ASSERT_TRUE(displays_.set_toggle_keys(*toggle, 0));
  EXPECT_EQ(*displays_.get_sticky_keys(), *sticky);
  EXPECT_EQ(*displays_.get_filter_keys(), *filter);
  EXPECT_EQ(*displays_.get_toggle_keys(), *toggle);
}

TEST_F(DisplaysContract, UnderWineTheAccessibilityKeysAreRefusedWithAnErrorAndStayAsTheyWere) {
  if (pc_->accessibility_keys_settable()) GTEST_SKIP() << "this PC sets the accessibility keys";
  const auto sticky = displays_.get_sticky_keys();
  const auto filter = displays_.get_filter_keys();
  const auto toggle = displays_.get_toggle_keys();
  ASSERT_TRUE(sticky && filter && toggle);
  FilterKeys changed = *filter;
  changed.flags ^= spi::HOTKEYACTIVE;
  // All three writes are made before any is judged, so the reads at the end follow every attempt.
  const OsStatus refusals[] = {displays_.set_sticky_keys(*sticky ^ spi::HOTKEYACTIVE, 0),
                               displays_.set_filter_keys(changed, 0),
                               displays_.set_toggle_keys(*toggle ^ spi::HOTKEYACTIVE, 0)};
  for (const OsStatus& refused : refusals) {
    // Stops before error() is asked of a call that succeeded.
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().code, 0u);
    EXPECT_FALSE(refused.error().message.empty());
  }
  EXPECT_EQ(*displays_.get_sticky_keys(), *sticky);
  EXPECT_EQ(*displays_.get_filter_keys(), *filter);
  EXPECT_EQ(*displays_.get_toggle_keys(), *toggle);
}

}  // namespace
}  // namespace quorvel::testing
