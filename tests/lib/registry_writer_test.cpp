/*
 * Checks what writing a registry value leaves in a simulated registry: the exact bytes for each
 * type, the effect of deleting, and the message when access is refused. One function does both
 * jobs, since passing std::nullopt instead of data deletes the value. Results are examined as raw
 * bytes and through read_registry_value, so the writer and reader are also held to the same
 * format.
 */
#include <gtest/gtest.h>

#include "lib/registry_writer.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using testing::make_test_machine;
namespace reg = platform::reg;

constexpr auto HKCU = RegistryHive::HKEY_CURRENT_USER;
constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;

// Skips the RegData conversion so that terminators and byte order can be seen. Both results are
// dereferenced unchecked, so the key and the value must already exist.
platform::RegistryValue raw(platform::Registry& registry, RegistryHive hive, const char* key, const char* name) {
  return *(*registry.open_key(hive, key, reg::KEY_READ))->query_value(name);
}

TEST(RegistryWriter, WritesEachTypeAsWindowsStoresIt) {
  auto pc = make_test_machine();
  auto& registry = pc->registry();
  // Neither Novo nor Fundo exists yet, so this first write must create the whole path.
  ASSERT_TRUE(write_registry_value(registry, HKCU, "Software\\Novo\\Fundo", "d", RegData::dword(0x01020304)));
  ASSERT_TRUE(write_registry_value(registry, HKCU, "Software\\Novo\\Fundo", "vazio", RegData::sz("")));
  ASSERT_TRUE(write_registry_value(registry, HKCU, "Software\\Novo\\Fundo", "emoji", RegData::sz("🎮")));
  ASSERT_TRUE(write_registry_value(registry, HKCU, "Software\\Novo\\Fundo", "b", RegData::binary({})));

  EXPECT_EQ(raw(registry, HKCU, "Software\\Novo\\Fundo", "d").data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  // An empty string still stores its UTF-16 terminator, two zero bytes, whereas an empty binary
  // value stores nothing.
  EXPECT_EQ(raw(registry, HKCU, "Software\\Novo\\Fundo", "vazio").data, (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(raw(registry, HKCU, "Software\\Novo\\Fundo", "emoji").data,
            (std::vector<std::uint8_t>{0x3C, 0xD8, 0xAE, 0xDF, 0, 0}));  // a surrogate pair and one NUL
  const auto empty_binary = raw(registry, HKCU, "Software\\Novo\\Fundo", "b");
  EXPECT_EQ(empty_binary.type, reg::REG_BINARY);
  EXPECT_TRUE(empty_binary.data.empty());
  // What is written reads back unchanged.
  EXPECT_EQ(read_registry_value(registry, HKCU, "Software\\Novo\\Fundo", "emoji"), RegData::sz("🎮"));
}

TEST(RegistryWriter, DeletingWhatIsMissingSucceedsAndCreatesNothing) {
  auto pc = make_test_machine({{"registry", {{"HKCU\\Software\\Tem", {{"v", 1}}}}}});
  auto& registry = pc->registry();
  EXPECT_TRUE(write_registry_value(registry, HKCU, "Software\\NaoTem", "v", std::nullopt));
  // Opening the key has to fail: a delete that created the key on its way would leave an empty one
  // behind.
  EXPECT_FALSE(registry.open_key(HKCU, "Software\\NaoTem", reg::KEY_READ));
  EXPECT_TRUE(write_registry_value(registry, HKCU, "Software\\Tem", "outro", std::nullopt));
  EXPECT_TRUE(write_registry_value(registry, HKCU, "Software\\Tem", "v", std::nullopt));
  EXPECT_EQ(read_registry_value(registry, HKCU, "Software\\Tem", "v"), std::nullopt);
}

TEST(RegistryWriter, RefusalsAreSentences) {
  auto pc = make_test_machine({{"registry", {{"HKCU\\Software\\Bloqueado", {{"v", 1}}}}},
                               {"registry_denied", {{"HKCU\\Software\\Bloqueado", "write"}}}});
  auto& registry = pc->registry();
  // Success becomes an empty string, so refusals and the final accepted write can be compared in
  // the same way.
  const auto error_of = [](const Status& s) { return s ? std::string() : s.error().text; };
  EXPECT_EQ(error_of(write_registry_value(registry, HKLM, "SOFTWARE\\Policies\\X", "Valor", RegData::dword(1))),
            "Sem permissão para alterar SOFTWARE\\Policies\\X\\Valor");
  // The value exists and this hive needs no administrator, so the refusal comes from the key's own
  // write denial and shows that deletes are covered too.
  EXPECT_EQ(error_of(write_registry_value(registry, HKCU, "Software\\Bloqueado", "v", std::nullopt)),
            "Sem permissão para alterar Software\\Bloqueado\\v");
  // The same write is repeated on the same machine with only the rights changed, which ties the
  // first refusal to the missing administrator rights.
  pc->set_admin(true);
  EXPECT_EQ(error_of(write_registry_value(registry, HKLM, "SOFTWARE\\Policies\\X", "Valor", RegData::dword(1))), "");
}

}  // namespace
}  // namespace quorvel
