#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "common/utf.hpp"
#include "platform/sim/sim_hardware.hpp"
#include "support/test_machine.hpp"

namespace quorvel::platform {
namespace {

using nlohmann::json;
using testing::make_test_machine;

TEST(SimHardware, ASectionThatCannotBeReadStopsThePc) {
  // In turn: an unknown class to fail, a capacity that is no size, a text in place of a section,
  // and an event with nothing but an id.
  const json sections[] = {
      {{"fails", {"Win32_Bogus"}}},
      {{"memory", {{{"capacity", "lots"}}}}},
      {{"virtualization", "yes"}},
      {{"events", {{{"id", 4101}}}}},
  };
  for (const json& hardware : sections) {
    SCOPED_TRACE(hardware.dump());
    EXPECT_THROW(make_test_machine({{"hardware", hardware}}), std::runtime_error);
  }
}

TEST(SimHardware, EventsCountedByProviderIdAgeAndLimit) {
  const sim::SimHardware hw = sim::read_sim_hardware({{"hardware",
                                                       {{"events",
                                                         {{{"provider", "Display"}, {"id", 4101}, {"count", 3}, {"age_days", 2}},
                                                          {{"provider", "Display"}, {"id", 4101}, {"count", 250}, {"age_days", 20}},
                                                          {{"provider", "Display"}, {"id", 4100}, {"count", 5}, {"age_days", 1}},
                                                          {{"provider", "Microsoft-Windows-WHEA-Logger"}, {"id", 19}, {"count", 1}}}}}}});
  // Arguments are provider, id, days back and limit. Within 7 days only the 3 events aged 2 days
  // count; within 30 days 3 + 250 = 253 are cut to the limit of 200. Without an id, 4100 counts
  // too: 3 + 5 = 8.
  EXPECT_EQ(hw.count_events("Display", 4101, 7, 100), 3u);
  EXPECT_EQ(hw.count_events("Display", 4101, 30, 200), 200u);
  EXPECT_EQ(hw.count_events("Display", std::nullopt, 7, 100), 8u);
  EXPECT_EQ(hw.count_events("Microsoft-Windows-WHEA-Logger", std::nullopt, 30, 200), 1u);
  EXPECT_EQ(hw.count_events("Microsoft-Windows-Kernel-Power", 41, 30, 200), 0u);
}

TEST(SimHardware, ConvertToJsonEscapesAsWindowsPowerShellDoes) {
  // `ordered_json` keeps "maker" before "n". The accented letter stays as it is.
  EXPECT_EQ(sim::convert_to_json_compress(nlohmann::ordered_json{{"maker", "A&B <x> 'y' Informática"}, {"n", 1}}),
            R"({"maker":"A\u0026B \u003cx\u003e \u0027y\u0027 Informática","n":1})");
}

TEST(SimPowerShell, EncodedScriptsItDoesNotKnowFail) {
  auto pc = make_test_machine();
  const std::string powershell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  const auto run = [&](std::string encoded) {
    return *pc->tools().run(
        Command{powershell, {"-NoProfile", "-NonInteractive", "-EncodedCommand", std::move(encoded)}, CREATE_NO_WINDOW});
  };
  // PowerShell takes an encoded command as Base64 over UTF-16LE bytes, hence the conversion first.
  const ToolOutput unknown = run(base64_encode(utf8_to_utf16le_bytes("Get-CimInstance Win32_BaseBoard")));
  EXPECT_EQ(unknown.exit_code, 1u);
  EXPECT_NE(unknown.err.find("not emulated"), std::string::npos);
  EXPECT_EQ(run("not base64!").exit_code, 1u);
}

}  // namespace
}  // namespace quorvel::platform
