#pragma once

// The Windows registry: the current user's root and the machine root, in the native 64-bit
// view (a caller that wants 32-bit programs' keys names "SOFTWARE\WOW6432Node" itself).
// Values travel raw, as the registry stores them: a type number and bytes (text as UTF-16
// little-endian with its terminator), so what is read can be written back unchanged.
// Key paths and value names are case-insensitive. All calls are safe from several threads.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform {

// The root of a registry read or write; no other root is ever used.
enum class RegistryHive { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

namespace reg {
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr std::uint32_t REG_LINK = 6;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_RESOURCE_LIST = 8;
inline constexpr std::uint32_t REG_QWORD = 11;

inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;
}  // namespace reg

struct RegistryValue {
  std::uint32_t type = reg::REG_NONE;
  std::vector<std::uint8_t> data;

  bool operator==(const RegistryValue&) const = default;
};

// An open key (HKEY). Closing is the destructor; a close failure is not reported.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // RegQueryValueExW, read whole whatever its size. ERROR_FILE_NOT_FOUND when the value is
  // absent, ERROR_ACCESS_DENIED when the key was not opened for reading.
  virtual OsResult<RegistryValue> query_value(std::string_view name) = 0;

  // RegSetValueExW with the raw type and bytes. ERROR_ACCESS_DENIED when the key was not
  // opened for writing.
  virtual OsStatus set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) = 0;

  // RegDeleteValueW. ERROR_FILE_NOT_FOUND when the value is absent.
  virtual OsStatus delete_value(std::string_view name) = 0;

  // RegEnumKeyExW: the names of the direct subkeys, in the registry's order (by name,
  // ignoring case).
  virtual OsResult<std::vector<std::string>> subkey_names() = 0;

  // RegEnumValueW: every value with its name, in the order the system keeps them (Windows
  // mostly lists them as they were created, Wine by name; nothing is promised).
  virtual OsResult<std::vector<std::pair<std::string, RegistryValue>>> values() = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;

  // RegOpenKeyExW with an access mask (reg::KEY_*). ERROR_FILE_NOT_FOUND when the key does
  // not exist, ERROR_ACCESS_DENIED when the access is not granted.
  virtual OsResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path,
                                                          std::uint32_t access) = 0;

  // RegCreateKeyExW: opens the key, creating it and any missing key above it first.
  // ERROR_ACCESS_DENIED when a key cannot be created or opened with that access.
  virtual OsResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                            std::uint32_t access) = 0;
};

}  // namespace quorvel::platform
