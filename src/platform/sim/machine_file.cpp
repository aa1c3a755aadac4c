#include "platform/sim/machine_file.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

const json& section(const json& parent, std::string_view key) {
  static const json empty = json::object();
  if (!parent.is_object()) return empty;
  const auto it = parent.find(key);
  return it != parent.end() && it->is_object() ? *it : empty;
}

const json& list_section(const json& parent, std::string_view key) {
  static const json empty = json::array();
  if (!parent.is_object()) return empty;
  const auto it = parent.find(key);
  return it != parent.end() && it->is_array() ? *it : empty;
}

}  // namespace quorvel::platform::sim
