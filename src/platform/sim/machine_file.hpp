#pragma once

// Reading a machine file's sections without copying them.

#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

// The object under `key`, or an empty object when it is missing.
[[nodiscard]] const nlohmann::json& section(const nlohmann::json& parent, std::string_view key);
// The array under `key`, or an empty array when it is missing.
[[nodiscard]] const nlohmann::json& list_section(const nlohmann::json& parent, std::string_view key);

}  // namespace quorvel::platform::sim
