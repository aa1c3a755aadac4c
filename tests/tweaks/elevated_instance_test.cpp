/*
 * Starts the simulated PC's own program through run_as_admin with a chosen parameter string, then
 * judges the elevated side by what it leaves behind: the exit code, the Start value of the
 * wuauserv key and the files in the temporary folder. The parameters are a switch and hexadecimal
 * JSON that names the operations and the result file. A payload that cannot be decoded ends with 2
 * and a refused result path with 3, both before an operation runs; after that the batch's own
 * outcome gives 0 or 1 and goes into the result file.
 */
#include <gtest/gtest.h>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "lib/registry_reader.hpp"
#include "support/test_machine.hpp"
#include "tweaks/elevated_batch.hpp"
#include "tweaks/elevated_instance.hpp"

namespace quorvel {
namespace {

using testing::make_test_machine;

constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;
constexpr const char* kTemp = "C:\\Users\\Jogador\\AppData\\Local\\Temp\\";
constexpr const char* kResult = "C:\\Users\\Jogador\\AppData\\Local\\Temp\\quorvel-elev-1-2.txt";
constexpr const char* kWuauserv = "SYSTEM\\CurrentControlSet\\Services\\wuauserv";

// An allowed operation whose effect shows whether the batch ran.
const char* kAllowedOp =
    R"({"op":"reg_write","path":"SYSTEM\\CurrentControlSet\\Services\\wuauserv","name":"Start","value":{"type":"dword","data":3}})";

// The op is pasted in as raw JSON text, while the path goes through dump_compact so that
// backslashes and a NUL character arrive escaped and the payload stays valid JSON.
std::string payload_json(const std::string& result_file, const char* op = kAllowedOp) {
  return std::string(R"({"ops":[)") + op + R"(],"result_file":)" + dump_compact(Json(result_file)) + "}";
}

// The elevated instance as the run-as call starts it: a real child process of its own
// program, on the same simulated PC.
TEST(ElevatedInstance, InputIsCheckedBeforeAnythingRuns) {
  struct Case {
    const char* name;
    std::string parameters;
    int exit_code;
    // Start is absent on a fresh test machine, so its mere presence shows that the batch ran.
    bool ran;
    std::optional<std::string> file;  // the result file's content afterwards
  };
  const std::string arg = std::string(kElevatedSwitch) + " ";
  // Each bad encoding breaks one thing: the added 0 makes the digit count odd, z replaces a digit
  // so the length stays even, and "ops" is sound hexadecimal whose bytes are no JSON. The NUL path
  // needs its explicit length of 30 (8 + 1 + 1 + 20 characters), as a plain literal would end at
  // the NUL.
  const Case cases[] = {
      {"the switch alone", std::string(kElevatedSwitch), 2, false, std::nullopt},
      {"odd hexadecimal", arg + hex_encode(payload_json(kResult)) + "0", 2, false, std::nullopt},
      {"a character that is no digit", arg + "z" + hex_encode(payload_json(kResult)).substr(1), 2, false, std::nullopt},
      {"hexadecimal of no JSON", arg + hex_encode("ops"), 2, false, std::nullopt},
      {"a repeated key", arg + hex_encode(R"({"ops":[],"ops":[],"result_file":"C:\\T\\quorvel-elev-1.txt"})"), 2, false,
       std::nullopt},
      {"a further key", arg + hex_encode(R"({"v":2,"ops":[)" + std::string(kAllowedOp) + R"(],"result_file":)" +
                                         dump_compact(Json(kResult)) + "}"),
       0, true, "ok\n"},
      {"the array form",
       arg + hex_encode(R"([[)" + std::string(kAllowedOp) + "]," + dump_compact(Json(kResult)) + "]"), 0, true, "ok\n"},
      {"upper-case digits and further arguments",
       arg + ascii_upper(hex_encode(payload_json(kResult))) + " mais argumentos", 0, true, "ok\n"},
      {"a relative result path", arg + hex_encode(payload_json("quorvel-elev-1-2.txt")), 3, false, std::nullopt},
      {"dot-dot in the result path",
       arg + hex_encode(payload_json("C:\\Users\\Jogador\\AppData\\Local\\Temp\\..\\Temp\\quorvel-elev-1-2.txt")), 3,
       false, std::nullopt},
      {"an upper-case suffix", arg + hex_encode(payload_json(std::string(kTemp) + "quorvel-elev-1-2.TXT")), 3, false,
       std::nullopt},
      {"a share", arg + hex_encode(payload_json("\\\\servidor\\c$\\quorvel-elev-1-2.txt")), 3, false, std::nullopt},
      // A Windows file call would stop at the NUL and create "...\\Temp\\fora.txt".
      {"a NUL in the result path",
       arg + hex_encode(payload_json(std::string(kTemp) + std::string("fora.txt\0\\quorvel-elev-1-2.txt", 30))), 3, false,
       std::nullopt},
      {"a refused operation",
       arg + hex_encode(payload_json(kResult, R"({"op":"reg_write","path":"SOFTWARE\\Outra","name":"X","value":null})")),
       1, false, "erro\nMudança de registro não permitida: SOFTWARE\\Outra\\X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = make_test_machine();
    const std::string exe = *pc->processes().current_exe();
    const auto code = pc->shell().run_as_admin(exe, c.parameters);
    // The outer result tells whether the call worked, the inner one whether there is an exit code;
    // both must hold before the double dereference.
    ASSERT_TRUE(code && *code);
    EXPECT_EQ(**code, static_cast<std::uint32_t>(c.exit_code));
    EXPECT_EQ(read_registry_value(pc->registry(), HKLM, kWuauserv, "Start").has_value(), c.ran);
    const auto file = pc->files().read(kResult);
    EXPECT_EQ(file ? std::optional<std::string>(*file) : std::nullopt, c.file);
    // Nothing else was written beside it.
    EXPECT_EQ(pc->files().list(kTemp)->size(), c.file ? 1u : 0u);
  }
}

// With the name taken, the child cannot leave its text, and the exit code is then the only sign of
// how the batch went.
TEST(ElevatedInstance, AnExistingResultFileIsNeverOverwritten) {
  auto pc = make_test_machine();
  ASSERT_TRUE(pc->files().write(kResult, "já estava aqui", platform::WriteMode::create_new));
  const auto code = pc->shell().run_as_admin(*pc->processes().current_exe(),
                                             std::string(kElevatedSwitch) + " " + hex_encode(payload_json(kResult)));
  ASSERT_TRUE(code && *code);
  EXPECT_EQ(**code, 0u);  // the batch still ran and says so
  EXPECT_EQ(read_registry_value(pc->registry(), HKLM, kWuauserv, "Start"), RegData::dword(3));
  EXPECT_EQ(*pc->files().read(kResult), "já estava aqui");
}

TEST(ElevatedInstance, RestrictsLibraryLoadingFirst) {
  platform::sim::SimOptions options;
  options.elevated = true;
  auto pc = make_test_machine(nlohmann::json::object(), options);
  // The switch without a payload ends with 2, so the flag checked next shows that the restriction
  // does not depend on usable parameters.
  EXPECT_EQ(elevated_instance_main(*pc, {std::string(kElevatedSwitch)}), 2);
  EXPECT_TRUE(pc->sim_shell().library_loading_restricted());
}

}  // namespace
}  // namespace quorvel
