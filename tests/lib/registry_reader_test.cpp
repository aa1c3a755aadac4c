/*
 * Checks how stored registry bytes are read into RegData, how RegData travels as JSON, and how the
 * command for a Windows tool gets its full path. The registry and system folder come from a
 * simulated machine built from JSON, which can hold malformed bytes, denied keys and failing
 * calls. Reading a value never reports why it failed: absent, denied and unsupported values all
 * come back as an empty optional.
 */
#include <gtest/gtest.h>

#include "lib/registry_reader.hpp"
#include "lib/system_tool.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::make_test_machine;

constexpr auto HKCU = RegistryHive::HKEY_CURRENT_USER;
constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;

struct ReadRow {
  const char* name;
  std::optional<RegData> expected;
};

// Entries with "type" and "hex" store raw bytes, which allows data no normal write would produce.
// Strings are UTF-16LE: 6f00 6b00 0000 0000 is "ok" with two NULs, both dropped. A DWORD needs at
// least four bytes and ignores the rest, so 02000000 99999999 reads as 2.
TEST(RegistryReader, TypesMapToTheThreeKindsOrNone) {
  auto pc = make_test_machine(
      {{"registry",
        {{"HKCU\\Teste",
          {{"dois_nuls", {{"type", 1}, {"hex", "6f006b0000000000"}}},
           {"vazio", {{"sz", ""}}},
           {"expandir", {{"expand_sz", "%USERPROFILE%\\Jogos"}}},
           {"surrogate_solto", {{"type", 1}, {"hex", "3dd8410000"}}},  // lone high surrogate, 'A', odd byte
           {"dword", {{"dword", 4460}}},
           {"dword_curto", {{"type", 4}, {"hex", "0100"}}},
           {"dword_longo", {{"type", 4}, {"hex", "0200000099999999"}}},
           {"binario", {{"binary", std::string(8192, 'a')}}},
           {"binario_vazio", {{"binary", ""}}},
           {"multi", {{"multi_sz", {"a"}}}},
           {"qword", {{"qword", 1}}},
           {"nenhum", {{"type", 0}, {"hex", ""}}}}}}}});
  // Matches the 8192 hex digits stored above: two digits per byte make 4096 bytes of 0xAA.
  const std::vector<std::uint8_t> big(4096, 0xAA);
  const ReadRow rows[] = {
      {"dois_nuls", RegData::sz("ok")},
      {"vazio", RegData::sz("")},
      {"expandir", RegData::sz("%USERPROFILE%\\Jogos")},
      {"surrogate_solto", RegData::sz("\xEF\xBF\xBD" "A")},
      {"dword", RegData::dword(4460)},
      {"dword_curto", std::nullopt},
      {"dword_longo", RegData::dword(2)},
      {"binario", RegData::binary(big)},
      {"binario_vazio", RegData::binary({})},
      {"multi", std::nullopt},
      {"qword", std::nullopt},
      {"nenhum", std::nullopt},
      {"ausente", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_registry_value(pc->registry(), HKCU, "Teste", row.name), row.expected);
  }
}

TEST(RegistryReader, UnreadableKeysAreNone) {
  auto pc = make_test_machine({{"registry", {{"HKLM\\SOFTWARE\\Trancado", {{"v", 1}}}}},
                               {"registry_denied", {{"HKLM\\SOFTWARE\\Trancado", "read"}}}});
  // The value does exist under this key, so the empty result comes from the denied read and not
  // from absence.
  EXPECT_EQ(read_registry_value(pc->registry(), HKLM, "SOFTWARE\\Trancado", "v"), std::nullopt);
  EXPECT_EQ(read_registry_value(pc->registry(), HKLM, "SOFTWARE\\NaoExiste", "v"), std::nullopt);
}

// Key order is free and unknown keys are ignored, but a duplicate or missing key, an unknown type,
// a number out of range or a string in place of a number makes the whole read fail.
TEST(RegData, JsonFormIsTaggedAndReadStrictly) {
  EXPECT_EQ(dump_compact(to_json(RegData::dword(1))), R"({"type":"dword","data":1})");
  EXPECT_EQ(dump_compact(to_json(RegData::sz("á"))), R"({"type":"sz","data":"á"})");
  EXPECT_EQ(dump_compact(to_json(RegData::binary({0, 255}))), R"({"type":"binary","data":[0,255]})");
  const auto read = [](std::string_view text) { return read_strict(text, read_reg_data); };
  EXPECT_EQ(read(R"({"data": [1, 2], "type": "binary"})"), RegData::binary({1, 2}));
  EXPECT_EQ(read(R"({"type": "sz", "data": "x", "extra": 1})"), RegData::sz("x"));
  EXPECT_FALSE(read(R"({"type": "binary", "data": [256]})"));
  EXPECT_FALSE(read(R"({"type": "dword", "data": -1})"));
  EXPECT_FALSE(read(R"({"type": "dword", "data": "1"})"));
  EXPECT_FALSE(read(R"({"type": "qword", "data": 1})"));
  EXPECT_FALSE(read(R"({"type": "sz", "type": "sz", "data": "x"})"));
  EXPECT_FALSE(read(R"({"type": "sz"})"));
}

TEST(SystemToolCommand, UsesTheSystemFolderUnlessItCannotBeUsed) {
  // Folders of 259 and 260 characters: the second no longer fits MAX_PATH with its terminator.
  std::string fits = "C:";
  // "C:" plus three parts of 1 + 63 characters is 194; the last part of 1 + 64 brings it to 259.
  for (int i = 0; i < 3; ++i) fits += "\\" + std::string(63, static_cast<char>('a' + i));
  fits += "\\" + std::string(64, 'd');
  const std::string too_long = fits + "f";
  ASSERT_EQ(fits.size(), 259u);
  // The limit applies to the folder alone: the 259-character one is accepted although adding the
  // tool's name makes the path longer than 260. A failed query or an oversized folder falls back
  // to C:\Windows\System32.
  const std::pair<json, std::string> rows[] = {
      {json("C:\\Win\\System32"), "C:\\Win\\System32\\powercfg.exe"},
      {json({{"fail", 5}}), "C:\\Windows\\System32\\powercfg.exe"},
      {json(too_long), "C:\\Windows\\System32\\powercfg.exe"},
      {json(fits), fits + "\\powercfg.exe"},
  };
  for (const auto& [folder, expected] : rows) {
    // Shortens the trace, since two of the folders are some 260 characters long.
    SCOPED_TRACE(folder.dump().substr(0, 40));
    auto pc = make_test_machine({{"system_directory", folder}});
    const platform::Command command = system_tool_command(pc->env(), "powercfg.exe");
    EXPECT_EQ(command.program, expected);
    EXPECT_TRUE(command.args.empty());
    EXPECT_EQ(command.creation_flags, platform::CREATE_NO_WINDOW);
  }
}

}  // namespace
}  // namespace quorvel
