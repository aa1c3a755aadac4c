/*
 * Checks the simulated registry: how JSON descriptions become typed values, how names are matched,
 * who may open what, and that changes reach other instances. Cases open or create keys through
 * pc->registry() and compare raw bytes, because that is the form in which callers receive values.
 * Rights are settled when a key is opened and stay with that handle.
 */
#include <gtest/gtest.h>

#include "support/test_machine.hpp"

namespace quorvel::platform {
namespace {

using nlohmann::json;
using testing::make_test_machine;

constexpr auto HKCU = RegistryHive::HKEY_CURRENT_USER;
constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;

TEST(SimRegistry, KeysAndNamesIgnoreCaseAndKeepTheirTypes) {
  // A plain string becomes REG_SZ and a plain number REG_DWORD; other types are named by an object
  // with a single key.
  auto pc = make_test_machine({{"registry",
                                {{"HKCU\\Software\\Jogo",
                                  {{"Texto", "olá"},
                                   {"Numero", 7},
                                   {"Grande", {{"qword", 1ull << 40}}},
                                   {"Lista", {{"multi_sz", {"a", "b"}}}},
                                   {"Caminho", {{"expand_sz", "%USERPROFILE%\\x"}}},
                                   {"Bytes", {{"binary", "00ff10"}}}}}}}});
  auto key = pc->registry().open_key(HKCU, "SOFTWARE\\JOGO", reg::KEY_READ);
  ASSERT_TRUE(key);
  const auto number = (*key)->query_value("numero");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->type, reg::REG_DWORD);
  // Numbers are stored with the low byte first.
  EXPECT_EQ(number->data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
  const auto text = (*key)->query_value("TEXTO");
  EXPECT_EQ(text->type, reg::REG_SZ);
  // UTF-16 with the low byte first: á is U+00E1 and becomes E1 00, and the closing zero counts
  // too, which makes 8 bytes.
  EXPECT_EQ(text->data, (std::vector<std::uint8_t>{'o', 0, 'l', 0, 0xE1, 0, 0, 0}));
  EXPECT_EQ((*key)->query_value("Grande")->type, reg::REG_QWORD);
  EXPECT_EQ((*key)->query_value("Lista")->data.size(), 10u);  // a\0 b\0 \0, in UTF-16
  EXPECT_EQ((*key)->query_value("Caminho")->type, reg::REG_EXPAND_SZ);
  EXPECT_EQ((*key)->query_value("Bytes")->data, (std::vector<std::uint8_t>{0, 0xff, 0x10}));
  EXPECT_EQ((*key)->query_value("Falta").error().code, win::ERROR_FILE_NOT_FOUND);

  auto parent = pc->registry().open_key(HKCU, "Software", reg::KEY_READ);
  // Lookups ignore case, but listing gives the name as it was written in the description.
  EXPECT_EQ(*(*parent)->subkey_names(), std::vector<std::string>{"Jogo"});
  EXPECT_EQ(pc->registry().open_key(HKCU, "Software\\Outro", reg::KEY_READ).error().code, win::ERROR_FILE_NOT_FOUND);
}

TEST(SimRegistry, ANumberTooLargeForItsTypeIsRefusedNotCut) {
  // 1 << 32 is one more than a DWORD holds, whether the type is implied or named. Negative numbers
  // are refused and not wrapped around.
  for (const json& desc : {json(1ull << 32), json{{"dword", 1ull << 32}}, json{{"dword", -1}}, json{{"qword", -1}}}) {
    SCOPED_TRACE(desc.dump());
    EXPECT_THROW((void)sim::registry_value_from_description(desc), std::runtime_error);
  }
  EXPECT_EQ(sim::registry_value_from_description(json{{"dword", 0xFFFFFFFFu}}).data,
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(SimRegistry, ChangesAreSharedByEveryProcessOnTheSamePc) {
  auto pc = make_test_machine();
  {
    // One call creates all the missing levels. The key is closed at the end of this block, before
    // the second instance reads the value.
    auto key = pc->registry().create_key(HKCU, "Software\\A\\B\\C", reg::KEY_ALL_ACCESS);
    ASSERT_TRUE(key);
    const std::vector<std::uint8_t> big(5000, 0xAB);
    ASSERT_TRUE((*key)->set_value("Blob", reg::REG_BINARY, big));
  }
  // A second SimMachine on the same folder stands for the elevated instance.
  sim::SimOptions options;
  options.state_dir = pc.dir.path() / "pc";
  auto other = sim::SimMachine::open(options);
  auto key = other->registry().open_key(HKCU, "software\\a\\b\\c", reg::KEY_READ);
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)->query_value("blob")->data.size(), 5000u);
  ASSERT_TRUE(other->registry().open_key(HKCU, "Software\\A", reg::KEY_READ));  // parents were created
}

TEST(SimRegistry, AccessIsRefusedWhereWindowsRefusesIt) {
  auto pc = make_test_machine({{"registry", {{"HKLM\\SOFTWARE\\Fechado", {{"v", 1}}}, {"HKLM\\SOFTWARE\\Aberto", {{"v", 1}}}}},
                               {"registry_denied", {{"HKLM\\SOFTWARE\\Fechado", "read"}}}});
  // Only the key listed as denied refuses reading; its neighbour under the same parent still
  // opens.
  EXPECT_EQ(pc->registry().open_key(HKLM, "SOFTWARE\\Fechado", reg::KEY_READ).error().code, win::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(pc->registry().open_key(HKLM, "SOFTWARE\\Aberto", reg::KEY_READ));
  // The machine root is read-only without administrator rights...
  EXPECT_EQ(pc->registry().open_key(HKLM, "SOFTWARE\\Aberto", reg::KEY_SET_VALUE).error().code, win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(pc->registry().create_key(HKLM, "SOFTWARE\\Novo", reg::KEY_ALL_ACCESS).error().code, win::ERROR_ACCESS_DENIED);
  // ...and writable with them.
  pc->set_admin(true);
  EXPECT_TRUE(pc->registry().create_key(HKLM, "SOFTWARE\\Novo", reg::KEY_ALL_ACCESS));
  // A key opened for reading cannot be written through.
  auto read_only = pc->registry().open_key(HKLM, "SOFTWARE\\Aberto", reg::KEY_READ);
  // The PC has administrator rights by now, so it is the handle's own KEY_READ that refuses the
  // write.
  EXPECT_EQ((*read_only)->set_value("v", reg::REG_DWORD, std::vector<std::uint8_t>{1, 0, 0, 0}).error().code,
            win::ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace quorvel::platform
