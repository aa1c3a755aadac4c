#pragma once

// The program's only way to change the registry: set one value, or delete it, under the
// current user's root or the machine root (native view). Machine-wide values need
// administrator rights, so outside the elevated instance they usually answer the
// permission sentence.

#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "lib/registry_reader.hpp"
#include "platform/registry.hpp"

namespace quorvel {

// Sets the value (creating the key and any key above it), or deletes it when `value` is none;
// deleting what does not exist succeeds and creates nothing. Errors:
// "Sem permissão para alterar {key}\{name}" when access is denied, else
// "Erro no registro ({key}\{name}): " and the system's message.
[[nodiscard]] Status write_registry_value(platform::Registry& registry, RegistryHive hive, std::string_view key_path,
                                          std::string_view value_name, const std::optional<RegData>& value);

}  // namespace quorvel
