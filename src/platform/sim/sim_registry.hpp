#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/registry.hpp"
#include "platform/sim/state_document.hpp"

namespace quorvel::platform::sim {

// What a denial takes away from a key and everything below it.
enum class RegistryDenial { read = 1, write = 2, all = 3 };

struct RegistryImage {
  struct Value {
    std::string name;
    RegistryValue value;
  };
  struct Key {
    std::string path;  // full path with the hive's name, in the case it was created with
    std::vector<Value> values;
  };
  std::map<std::string, Key> keys;                 // by lower-cased full path
  std::map<std::string, RegistryDenial> denials;   // by lower-cased full path
};

// The registry of the simulated PC, kept in the state folder's "registry.json". The machine
// root refuses writes to a process without administrator rights, as Windows does.
class SimRegistry final : public Registry {
 public:
  SimRegistry(StateFolder& folder, std::function<bool()> is_admin);

  OsResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path,
                                                  std::uint32_t access) override;
  OsResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                    std::uint32_t access) override;

  // Test and developer switches.
  void deny(RegistryHive hive, std::string_view path, RegistryDenial denial);
  // Deletes a key and everything below it; false when it did not exist.
  bool delete_tree(RegistryHive hive, std::string_view path);

  // Seeds keys and values from a machine file's "registry" section.
  void seed(const nlohmann::json& registry, const nlohmann::json& denials);

  // The full path ("HKEY_LOCAL_MACHINE\SOFTWARE\...") with empty components removed.
  [[nodiscard]] static std::string full_path(RegistryHive hive, std::string_view path);
  [[nodiscard]] static std::optional<RegistryHive> parse_hive(std::string_view name);

 private:
  friend class SimRegistryKey;

  StateFolder& folder_;
  std::function<bool()> is_admin_;
  StateDocument<RegistryImage> image_;

  OsStatus check_access(const RegistryImage& image, std::string_view lower_path, std::uint32_t access);
};

// A value written in the machine file's friendly form: a string is REG_SZ, a number REG_DWORD,
// or an object {"sz"|"expand_sz"|"multi_sz"|"dword"|"qword"|"binary": ...} or {"type", "hex"}.
[[nodiscard]] RegistryValue registry_value_from_description(const nlohmann::json& desc);

}  // namespace quorvel::platform::sim
