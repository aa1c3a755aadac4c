#pragma once

// The display language of the simulated Windows: the machine file's "language", "pt-BR"
// (default) or "en-US". The system's own programs word their output in it.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

// One text in both languages.
struct Words {
  std::string_view pt;
  std::string_view en;

  [[nodiscard]] std::string_view in(bool english) const { return english ? en : pt; }
};

[[nodiscard]] inline bool speaks_english(const nlohmann::json& machine) {
  const auto it = machine.find("language");
  return it != machine.end() && it->is_string() && it->get<std::string>().starts_with("en");
}

}  // namespace quorvel::platform::sim
