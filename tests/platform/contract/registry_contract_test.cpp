/*
 * Checks that registry keys and values keep what is written to them, are found ignoring case, and
 * answer the system's error codes. Each test works under a key from pc_->scratch_key() in the
 * current user's hive, creating it with full access where it needs to write. Values travel as a
 * type and raw bytes, so the tests spell out the stored form of numbers and strings. The handle's
 * own rights, fixed when the key is opened, decide whether a write is allowed.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "contract/contract_pc.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;
constexpr auto HKCU = RegistryHive::HKEY_CURRENT_USER;

// Taking int lets characters and values such as 0xE1 stand in one list without a narrowing error.
// Each is then cut to its low eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

using RegistryContract = Contract;

TEST_F(RegistryContract, AValueWrittenReadsBackWithItsTypeAndBytes) {
  struct Row {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
  };
  // Numbers are little-endian: the Qword has a 1 in its sixth byte, which is 2 to the power 40.
  // Strings are UTF-16 with their closing zero, so 0xE1, 0 is one character. The list ends each
  // string with a zero and then the whole with one more.
  const std::vector<Row> rows = {
      {"Dword", reg::REG_DWORD, bytes({1, 0, 0, 0})},
      {"Qword", reg::REG_QWORD, bytes({0, 0, 0, 0, 0, 1, 0, 0})},
      {"Texto", reg::REG_SZ, bytes({'o', 0, 'l', 0, 0xE1, 0, 0, 0})},
      {"Expandir", reg::REG_EXPAND_SZ, bytes({'%', 0, 'X', 0, '%', 0, 0, 0})},
      {"Lista", reg::REG_MULTI_SZ, bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
      {"Bytes", reg::REG_BINARY, bytes({0, 0xFF, 0x10})},
      {"Vazio", reg::REG_BINARY, {}},
      {"", reg::REG_SZ, bytes({'p', 0, 0, 0})},  // the key's default value
      {"Grande", reg::REG_BINARY, std::vector<std::uint8_t>(5000, 0xAB)},
      {"Preço ação", reg::REG_DWORD, bytes({7, 0, 0, 0})},
  };
  auto key = machine_.registry().create_key(HKCU, pc_->scratch_key(), reg::KEY_ALL_ACCESS);
  ASSERT_TRUE(key) << key.error().text();
  // All rows are written before the first is read back, so a write that damaged an earlier value
  // would show.
  for (const Row& row : rows) ASSERT_TRUE((*key)->set_value(row.name, row.type, row.data)) << row.name;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto value = (*key)->query_value(row.name);
    ASSERT_TRUE(value) << value.error().text();
    EXPECT_EQ(value->type, row.type);
    EXPECT_EQ(value->data, row.data);
  }
  // Names are found ignoring case, and a second writer replaces the value whole.
  ASSERT_TRUE((*key)->set_value("DWORD", reg::REG_SZ, bytes({'x', 0, 0, 0})));
  // The name was first written as "Dword" with another type. Finding REG_SZ here shows that the
  // later write reached that same value and changed its type as well.
  EXPECT_EQ((*key)->query_value("dword")->type, reg::REG_SZ);
}

TEST_F(RegistryContract, EveryValueIsListedWithItsData) {
  auto key = machine_.registry().create_key(HKCU, pc_->scratch_key(), reg::KEY_ALL_ACCESS);
  ASSERT_TRUE(key);
  for (const char* name : {"Zeta", "alfa", "Meio"}) ASSERT_TRUE((*key)->set_value(name, reg::REG_DWORD, bytes({1, 0, 0, 0})));
  const auto values = (*key)->values();
  ASSERT_TRUE(values) << values.error().text();
  std::vector<std::string> names;
  for (const auto& [name, value] : *values) {
    names.push_back(name);
    EXPECT_EQ(value, (RegistryValue{reg::REG_DWORD, bytes({1, 0, 0, 0})}));
  }
  // The order in which values are listed is not part of the contract, so the names are sorted
  // first. This sort goes by bytes and puts capitals first, hence "alfa" last.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Meio", "Zeta", "alfa"}));
}

TEST_F(RegistryContract, KeysAreCreatedWithTheirParentsAndListedByNameIgnoringCase) {
  const std::string root = pc_->scratch_key();
  // Only "A\\Fundo" is asked for, so "A" and the root itself have to come into being as parents.
  for (const char* sub : {"b", "A\\Fundo", "C", "Ação"}) {
    ASSERT_TRUE(machine_.registry().create_key(HKCU, root + "\\" + sub, reg::KEY_ALL_ACCESS)) << sub;
  }
  auto key = machine_.registry().open_key(HKCU, root, reg::KEY_READ);
  ASSERT_TRUE(key) << key.error().text();
  // Here the order is checked as it comes. By bytes "b" would follow "C"; ignoring case it stands
  // before it.
  EXPECT_EQ(*(*key)->subkey_names(), (std::vector<std::string>{"A", "Ação", "b", "C"}));
  // A path is found ignoring case.
  std::string shouted = root + "\\A\\FUNDO";
  EXPECT_TRUE(machine_.registry().open_key(HKCU, shouted, reg::KEY_READ));
}

TEST_F(RegistryContract, WhatIsMissingOrNotGrantedAnswersTheSystemsCodes) {
  const std::string root = pc_->scratch_key();
  // This has to come before the key is created, since it relies on the scratch key being only a
  // name so far.
  EXPECT_EQ(machine_.registry().open_key(HKCU, root, reg::KEY_READ).error().code, win::ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(machine_.registry().create_key(HKCU, root, reg::KEY_ALL_ACCESS));
  auto reader = machine_.registry().open_key(HKCU, root, reg::KEY_READ);
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->query_value("Falta").error().code, win::ERROR_FILE_NOT_FOUND);
  // The refusal comes from the KEY_READ handle and not from the key: the same write succeeds below
  // through a handle with full access.
  EXPECT_EQ((*reader)->set_value("X", reg::REG_DWORD, bytes({1, 0, 0, 0})).error().code, win::ERROR_ACCESS_DENIED);
  auto writer = machine_.registry().open_key(HKCU, root, reg::KEY_ALL_ACCESS);
  ASSERT_TRUE(writer);
  EXPECT_EQ((*writer)->delete_value("Falta").error().code, win::ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE((*writer)->set_value("X", reg::REG_DWORD, bytes({1, 0, 0, 0})));
  // Deleting by "x" must remove "X", which the next query confirms.
  ASSERT_TRUE((*writer)->delete_value("x"));
  EXPECT_EQ((*writer)->query_value("X").error().code, win::ERROR_FILE_NOT_FOUND);
  // The system's message comes with the code.
  EXPECT_FALSE(machine_.registry().open_key(HKCU, root + "\\Nada", reg::KEY_READ).error().message.empty());
}

}  // namespace
}  // namespace quorvel::testing
