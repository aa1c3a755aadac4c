/*
 * Sets or deletes one registry value, depending on whether the optional holds data. A set encodes
 * the data with raw_of and creates the key if needed; a delete opens an existing key and takes
 * is_not_found as already done. Other failures of either path become a sentence through
 * registry_failure.
 */
#include "lib/registry_writer.hpp"

#include <string>
#include <vector>

#include "common/utf.hpp"

namespace quorvel {
namespace {

namespace reg = platform::reg;
namespace win = platform::win;

// Only deletion asks this; the same codes from a set are reported as errors.
bool is_not_found(std::uint32_t code) {
  return code == win::ERROR_FILE_NOT_FOUND || code == win::ERROR_PATH_NOT_FOUND || code == win::ERROR_INVALID_DRIVE ||
         code == win::ERROR_BAD_NETPATH || code == win::ERROR_BAD_NET_NAME;
}

Status registry_failure(const platform::OsError& error, std::string_view key_path, std::string_view value_name) {
  std::string where(key_path);
  where.append("\\").append(value_name);
  if (error.code == win::ERROR_ACCESS_DENIED || error.code == win::WSAEACCES) {
    return fail("Sem permissão para alterar " + where);
  }
  return fail_with_cause("Erro no registro (" + where + ")", error.text());
}

struct RawData {
  std::uint32_t type;
  std::vector<std::uint8_t> bytes;
};

RawData raw_of(const RegData& data) {
  if (const auto* dword = std::get_if<std::uint32_t>(&data.value)) {
    // Lowest byte first, the order registry_value_from_raw reads: 10000 becomes 10 27 00 00 (hex).
    return {reg::REG_DWORD,
            {static_cast<std::uint8_t>(*dword), static_cast<std::uint8_t>(*dword >> 8),
             static_cast<std::uint8_t>(*dword >> 16), static_cast<std::uint8_t>(*dword >> 24)}};
  }
  if (const auto* text = std::get_if<std::string>(&data.value)) {
    std::string bytes = utf8_to_utf16le_bytes(*text);
    // Two zero bytes make one UTF-16 terminator, so "A" is stored as 41 00 00 00 and the empty
    // text as two bytes.
    bytes.append(2, '\0');
    return {reg::REG_SZ, {bytes.begin(), bytes.end()}};
  }
  return {reg::REG_BINARY, std::get<std::vector<std::uint8_t>>(data.value)};
}

}  // namespace

Status write_registry_value(platform::Registry& registry, RegistryHive hive, std::string_view key_path,
                            std::string_view value_name, const std::optional<RegData>& value) {
  if (value) {
    // Only the right the write uses: machine keys owned by the system grant administrators
    // KEY_SET_VALUE but not full control. Creating a missing key is checked on its parent, by
    // the system, whatever the new key's handle asks for.
    auto key = registry.create_key(hive, key_path, reg::KEY_SET_VALUE);
    if (!key) return registry_failure(key.error(), key_path, value_name);
    const RawData raw = raw_of(*value);
    if (auto set = (*key)->set_value(value_name, raw.type, raw.bytes); !set) {
      return registry_failure(set.error(), key_path, value_name);
    }
    return {};
  }
  // Opened rather than created, so that deleting under a missing key leaves no empty key behind.
  auto key = registry.open_key(hive, key_path, reg::KEY_SET_VALUE);
  if (!key) {
    if (is_not_found(key.error().code)) return {};
    return registry_failure(key.error(), key_path, value_name);
  }
  // The key can exist without the value, so absence is tested again here.
  if (auto removed = (*key)->delete_value(value_name); !removed && !is_not_found(removed.error().code)) {
    return registry_failure(removed.error(), key_path, value_name);
  }
  return {};
}

}  // namespace quorvel
