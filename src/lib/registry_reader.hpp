#pragma once

// The program's typed view of a registry value, and its reader. The reader never fails: a
// value that is absent or cannot be read as one of the three types is none, and the caller
// decides what that means (a probe leaves its field empty, a backup records null).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "platform/registry.hpp"

namespace quorvel {

using platform::RegistryHive;

// One registry value: REG_DWORD, REG_SZ or REG_BINARY. Its JSON form is
// {"type": "dword" | "sz" | "binary", "data": number | text | [bytes]}, shared by the
// registry writer, the elevated operations and the registry tweaks' backups.
struct RegData {
  std::variant<std::uint32_t, std::string, std::vector<std::uint8_t>> value;

  static RegData dword(std::uint32_t v) { return RegData{v}; }
  static RegData sz(std::string v) { return RegData{std::move(v)}; }
  static RegData binary(std::vector<std::uint8_t> v) { return RegData{std::move(v)}; }

  [[nodiscard]] bool is_dword() const { return std::holds_alternative<std::uint32_t>(value); }
  [[nodiscard]] bool is_sz() const { return std::holds_alternative<std::string>(value); }
  [[nodiscard]] bool is_binary() const { return std::holds_alternative<std::vector<std::uint8_t>>(value); }

  bool operator==(const RegData&) const = default;
};

[[nodiscard]] Json to_json(const RegData& data);
// Strict: throws JsonInvalid on a wrong tag, a wrong data type, a byte outside 0-255 or a
// key given twice.
[[nodiscard]] RegData read_reg_data(const Json& value);

// The value under the hive, key path and name, read with KEY_READ in the native view.
[[nodiscard]] std::optional<RegData> read_registry_value(platform::Registry& registry, RegistryHive hive,
                                                         std::string_view subkey, std::string_view name);

// The value as an undo record keeps it, for a change that must be undone exactly: none when
// the key or the value is absent, else the value, which `write_registry_value` writes back
// with the same type and bytes (a text's terminator aside). Where it could not, the answer is
// "Não foi possível guardar o valor atual de {key}\{name}: " and why: another type than
// REG_DWORD of four bytes, REG_SZ or REG_BINARY (REG_EXPAND_SZ and REG_MULTI_SZ would come back
// as plain text), text that is not UTF-16, or the system's message when the key or the value
// cannot be read for another reason than its absence.
[[nodiscard]] Result<std::optional<RegData>> read_registry_value_to_restore(platform::Registry& registry,
                                                                              RegistryHive hive,
                                                                              std::string_view subkey,
                                                                              std::string_view name);

// The type mapping of the reader, for raw values met elsewhere (enumerated Run keys):
// REG_DWORD from its first four bytes, REG_BINARY as stored, REG_SZ and REG_EXPAND_SZ as text
// (UTF-16, unpaired surrogates replaced, every trailing NUL removed, references such as
// "%USERPROFILE%" left unexpanded); every other type is none.
[[nodiscard]] std::optional<RegData> registry_value_from_raw(const platform::RegistryValue& raw);

}  // namespace quorvel
