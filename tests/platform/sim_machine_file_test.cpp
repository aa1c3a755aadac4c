/*
 * Feeds broken machine descriptions to the simulated PC and checks the message of the error that
 * comes back. `open_error` turns an attempt to open a PC into a text, and a table pairs each
 * broken document with the start of the text expected. The messages name the place by its path in
 * the document, with list positions or free-form names in brackets, as in `gpus[0].vendor_id`. The
 * PresentMon section has a check of its own, called directly, which reports in the same form.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/machine_file.hpp"
#include "platform/sim/presentmon_emulator.hpp"
#include "support/test_machine.hpp"

namespace quorvel::platform::sim {
namespace {

// What opening a PC from `text` throws: the MachineFileError's text, "opened" when it opens, or
// "other: ..." for any other exception.
std::string open_error(const std::string& text) {
  // Declared first so that the folder outlives the machine opened in it; locals are destroyed in
  // reverse order.
  testing::TempDir dir;
  SimOptions options;
  options.state_dir = dir.path() / "pc";
  options.machine_text = text;
  try {
    (void)SimMachine::open(std::move(options));
    // The opened machine has already been dropped here, since only whether opening works matters.
    return "opened";
  } catch (const MachineFileError& e) {
    // Handlers are tried in order, so this one has to stand before the general one to return the
    // bare message.
    return e.what();
  } catch (const std::exception& e) {
    // The prefix keeps a foreign exception from passing as the expected error, as the texts in the
    // table start with "machine file: ".
    return std::string("other: ") + e.what();
  }
}

// Every defect of a machine file is the simulated PC's own error, naming where it is: never a
// library exception or a number cast out of range.
TEST(MachineFile, EveryDefectIsItsOwnError) {
  // Several rows sit just outside a stated limit of type or range. 1099511627776 is 2^40 and does
  // not fit in 32 bits; the largest file size is 2^63 - 1; the path of 4 + 300 = 304 characters
  // exceeds 259. A restore point may be 8784000 hours old, which is the 366000 days allowed for a
  // file.
  const struct {
    const char* name;
    std::string text;
    // The start of the message, not always the whole of it. Backslashes are single in the message,
    // while the raw JSON text has to double them.
    std::string error;
  } rows[] = {
      {"no JSON", "{\"user\": ", "machine file: the document is not JSON: "},
      {"no object", "[]", "machine file: the document must be an object"},
      {"a file's age of 1e300 days", R"({"files": {"C:\\a.txt": {"text": "x", "age_days": 1e300}}})",
       "machine file: files[C:\\a.txt].age_days must be a number from 0.0 to 366000.0, not the number 1e+300"},
      {"a file of 1e20 bytes", R"({"files": {"C:\\a.txt": {"size": 1e20}}})",
       "machine file: files[C:\\a.txt].size must be a whole number from 0 to 9223372036854775807, not the number 1e+20"},
      {"a file that is a number", R"({"files": {"C:\\a.txt": 5}})",
       "machine file: files[C:\\a.txt] must be a text or an object"},
      {"a path longer than Windows takes", R"({"files": {"C:\\a)" + std::string(300, 'b') + R"(": "x"}})",
       "machine file: files[C:\\a" + std::string(300, 'b') + "] is longer than a path Windows takes (259 characters)"},
      {"an unknown attribute", R"({"files": {"C:\\a.txt": {"attributes": ["oculto"]}}})",
       "machine file: files[C:\\a.txt].attributes holds an unknown attribute: oculto"},
      {"a text where a boolean goes", R"({"user": {"admin": "sim"}})",
       "machine file: user.admin must be true or false, not a text"},
      {"a section that is no object", R"({"user": 7})", "machine file: user must be an object, not the number 7"},
      {"a list that is no list", R"({"gpus": {}})", "machine file: gpus must be a list, not an object"},
      {"a GPU vendor beyond 32 bits", R"({"gpus": [{"vendor_id": 1099511627776}]})",
       "machine file: gpus[0].vendor_id must be a whole number from 0 to 4294967295 or a text such as \"0x10DE\""},
      {"a memory size beyond 2^63", R"({"memory": {"total": "1e300 GiB"}})",
       "machine file: memory.total must be a byte count below 2^63 or a text such as \"8 GiB\""},
      {"a clock of 1e300 MHz", R"({"processors": {"mhz": {"value": 1e300}}})",
       "machine file: processors.mhz.value must be a number from 0.0 to 1000000.0, not the number 1e+300"},
      {"a cycle of 1e-300 seconds", R"({"processors": {"usage": {"value": 5, "period_s": 1e-300}}})",
       "machine file: processors.usage.period_s must be a number from 0.001 to 1000000000.0, not the number 1e-300"},
      {"registry values on a hive root", R"({"registry": {"HKCU": {"x": 1}}})",
       "machine file: registry[HKCU] must name a key below the root"},
      {"an interface index that is no number", R"({"dns": {"interfaces": {"abc": {}}}})",
       "machine file: dns.interfaces.abc must be named by an interface index (a whole number)"},
      {"a power plan GUID that is no text", R"({"power": {"plans": [{"guid": 5, "name": "x"}]}})",
       "machine file: power.plans[0].guid must be a text, not the number 5"},
      {"a restore point 1e300 hours old", R"({"system_restore": {"points": [{"age_hours": 1e300}]}})",
       "machine file: system_restore.points[0].age_hours must be a number from 0.0 to 8784000.0, not the number 1e+300"},
      {"a canned answer whose program is no text", R"({"tools": [{"program": 5}]})",
       "machine file: tools[0].program must be a text, not the number 5"},
      {"an elevation answer of the wrong type", R"({"user": {"elevation": 7}})",
       "machine file: user.elevation must be a text, not the number 7"},
      {"a monitor's refresh range of 1e300 Hz", R"({"displays": [{"edid": {"id": "GSM5BBF", "range": [48, 1e300]}}]})",
       "machine file: displays[0].edid.range[1] must be a whole number from 1 to 510, not the number 1e+300"},
      {"a monitor name that is no text", R"({"displays": [{"edid": {"id": "GSM5BBF", "name": 5}}]})",
       "machine file: displays[0].edid.name must be a text, not the number 5"},
      {"EDID bytes that are no text", R"({"displays": [{"edid": {"id": "GSM5BBF", "hex": ["00"]}}]})",
       "machine file: displays[0].edid.hex must be a text"},
      {"a monitor instance that is no text", R"({"displays": [{"monitor_instance": 5}]})",
       "machine file: displays[0].monitor_instance must be a text, not the number 5"},
      {"a drive that is no letter", R"({"drives": ["/"]})", "machine file: drives must hold drive letters, not \"/\""},
      {"a disk that is no object", R"({"hardware": {"disks": [5]}})",
       "machine file: hardware.disks[0] must be an object, not the number 5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string error = open_error(row.text);
    // Comparing only the start leaves room for the detail that follows "the document is not JSON:
    // ". The full message is printed on failure.
    EXPECT_TRUE(error.starts_with(row.error)) << error;
  }
  // The counterpart to the table: a fractional age within range and a real boolean are accepted,
  // so the checks do not simply refuse these fields.
  EXPECT_EQ(open_error(R"({"files": {"C:\\a.txt": {"text": "x", "age_days": 2.5}}, "user": {"admin": true}})"), "opened");
}

TEST(MachineFile, APresentMonSectionIsReadTheSameWay) {
  // A document without the section is valid.
  EXPECT_NO_THROW(check_presentmon_section(nlohmann::json::object()));
  try {
    check_presentmon_section({{"presentmon", {{"pattern", {{"frame_ms", 1e300}}}}}});
    // Reached only when nothing was thrown; without it a check that accepted the value would let
    // the test pass.
    ADD_FAILURE() << "accepted";
  } catch (const MachineFileError& e) {
    // Unlike the table, this compares the whole message. 3600000 ms, the upper limit, is one hour.
    EXPECT_STREQ(e.what(),
                 "machine file: presentmon.pattern.frame_ms must be a number from 0.001 to 3600000.0, not the number 1e+300");
  }
}

}  // namespace
}  // namespace quorvel::platform::sim
