/*
 * Each test describes a PC in JSON, lets TestPc simulate it and compares what list_displays
 * returns with a full list of expected records, so order, count and every compared field matter at
 * once. The first table covers the rules one by one, the second runs the same call on stored
 * machine files, and the last test pins the JSON text of a single record.
 */
#include <gtest/gtest.h>

#include "support/test_pc.hpp"
#include "hardware/display_probe.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::TestPc;

// update lets a key in extra replace one set here, so a case could give its own adapter or device
// name; the other keys are simply added.
json output(const char* device, json extra) {
  json o = {{"device", device}, {"adapter", "Placa de teste"}};
  o.update(extra);
  return o;
}

// The values in expected follow the member order of DisplayInfo: device, name, primary, width,
// height, current rate, highest rate.
struct DisplayCase {
  const char* name;
  json displays;
  std::vector<DisplayInfo> expected;
};

TEST(ListDisplays, ModesNamesAttachmentAndPrimary) {
  // In the first case the answer is 144: the 200 Hz mode has 16-bit depth and the 165 Hz mode
  // belongs to 1920x1080. Fallback names count only the outputs that are listed, so with DISPLAY2
  // detached DISPLAY3 becomes "Monitor 2", and an empty description is treated like a missing one.
  // Unless a case marks another output as primary, the first one holds that role, even when it is
  // dropped because its settings cannot be read.
  const DisplayCase cases[] = {
      {"144 Hz monitor at 60: only the modes at its resolution and depth raise maxHz",
       json::array({output("\\\\.\\DISPLAY1",
                           {{"monitor", "LG ULTRAGEAR"},
                            {"mode", {{"width", 2560}, {"height", 1440}, {"hz", 60}}},
                            {"modes", json::array({{{"width", 2560}, {"height", 1440}, {"hz", {60, 120, 144}}},
                                                   {{"width", 2560}, {"height", 1440}, {"bits", 16}, {"hz", 200}},
                                                   {{"width", 1920}, {"height", 1080}, {"hz", 165}}})}})}),
       {{"\\\\.\\DISPLAY1", "LG ULTRAGEAR", true, 2560, 1440, 60, 144}}},
      {"a display whose only mode is the current one",
       json::array({output("\\\\.\\DISPLAY1", {{"monitor", "Tela"}, {"mode", {{"width", 1366}, {"height", 768}, {"hz", 60}}}})}),
       {{"\\\\.\\DISPLAY1", "Tela", true, 1366, 768, 60, 60}}},
      {"outputs 0 and 2 attached, 1 not, no descriptions: numbered by place in the answer",
       json::array({output("\\\\.\\DISPLAY1", {{"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}}}),
                    output("\\\\.\\DISPLAY2", {{"attached", false}, {"monitor", "Desligado"},
                                               {"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}}}),
                    output("\\\\.\\DISPLAY3", {{"monitor", ""}, {"mode", {{"width", 1280}, {"height", 1024}, {"hz", 75}}}})}),
       {{"\\\\.\\DISPLAY1", "Monitor 1", true, 1920, 1080, 60, 60},
        {"\\\\.\\DISPLAY3", "Monitor 2", false, 1280, 1024, 75, 75}}},
      {"an output whose current mode cannot be read is left out and not counted",
       json::array({output("\\\\.\\DISPLAY1", {{"settings_fail", true}, {"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}}}),
                    output("\\\\.\\DISPLAY2", {{"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}}})}),
       {{"\\\\.\\DISPLAY2", "Monitor 1", false, 1920, 1080, 60, 60}}},
      {"the primary display need not be the first", 
       json::array({output("\\\\.\\DISPLAY1", {{"monitor", "A"}, {"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}}}),
                    output("\\\\.\\DISPLAY2", {{"monitor", "B"}, {"primary", true},
                                               {"mode", {{"width", 3840}, {"height", 2160}, {"hz", 120}}}})}),
       {{"\\\\.\\DISPLAY1", "A", false, 1920, 1080, 60, 60}, {"\\\\.\\DISPLAY2", "B", true, 3840, 2160, 120, 120}}},
      {"no display at all", json::array(), {}},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The double braces matter: they make an object with the key "displays", where a single pair
    // would make a two-element array.
    TestPc pc(json{{"displays", c.displays}});
    EXPECT_EQ(list_displays(pc->displays()), c.expected);
  }
}

TEST(ListDisplays, MachineFiles) {
  struct Row {
    const char* file;
    std::vector<DisplayInfo> expected;
  };
  // The laptop panel runs at 60 Hz but can do 144, while the healthy desktop already runs at its
  // highest rate, so both relations between the last two numbers are covered.
  const Row rows[] = {
      {"default.json",
       {{"\\\\.\\DISPLAY1", "LG ULTRAGEAR 27GL850", true, 2560, 1440, 60, 144},
        {"\\\\.\\DISPLAY2", "DELL P2419H", false, 1920, 1080, 60, 60}}},
      {"laptop-hybrid.json", {{"\\\\.\\DISPLAY1", "Tela PnP genérica", true, 1920, 1080, 60, 144}}},
      {"desktop-healthy.json", {{"\\\\.\\DISPLAY1", "AOC Q27G2G4", true, 2560, 1440, 144, 144}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    TestPc pc(testing::machine_file(r.file));
    EXPECT_EQ(list_displays(pc->displays()), r.expected);
  }
}

TEST(ListDisplays, RecordKeysInOrder) {
  const DisplayInfo d{"\\\\.\\DISPLAY1", "LG", true, 2560, 1440, 60, 144};
  // The raw literal holds JSON escapes, so its four backslashes stand for the two that begin the
  // device name.
  EXPECT_EQ(dump_compact(to_json(d)),
            R"({"device":"\\\\.\\DISPLAY1","name":"LG","primary":true,"width":2560,"height":1440,"currentHz":60,"maxHz":144})");
}

}  // namespace
}  // namespace quorvel
