#pragma once

// Reading a machine file. Every defect (a value of the wrong type, a number out of range, a
// section that is no object) is a MachineFileError that names where it is, never a library
// exception or a value cast out of range. Sections read while the simulated PC answers calls
// are also read once when it opens (SimMachine::open), so a defect shows at once.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::platform::sim {

class MachineFileError : public std::runtime_error {
 public:
  // "machine file: WHERE WHAT", e.g. "machine file: gpus[0].name must be a text".
  MachineFileError(std::string_view where, std::string_view what);
  // "machine file: " and a sentence that names the place itself.
  explicit MachineFileError(std::string_view detail);
};

// "where.key", or "key" at the top level; "where[index]" for an element.
[[nodiscard]] std::string member_path(std::string_view where, std::string_view key);
[[nodiscard]] std::string element_path(std::string_view where, std::size_t index);

// The object under `key`, or an empty object when it is missing (or null); anything else is a
// MachineFileError.
[[nodiscard]] const nlohmann::json& section(const nlohmann::json& parent, std::string_view key,
                                            std::string_view where = {});
// The array under `key`, or an empty array when it is missing (or null).
[[nodiscard]] const nlohmann::json& list_section(const nlohmann::json& parent, std::string_view key,
                                                 std::string_view where = {});

// A value of a given kind; `where` names it for the error.
[[nodiscard]] const nlohmann::json& as_object(const nlohmann::json& value, std::string_view where);
[[nodiscard]] bool as_bool(const nlohmann::json& value, std::string_view where);
[[nodiscard]] std::string as_string(const nlohmann::json& value, std::string_view where);
[[nodiscard]] std::vector<std::string> as_strings(const nlohmann::json& value, std::string_view where);
// A whole number written without fraction, within [min, max].
[[nodiscard]] std::int64_t as_integer(const nlohmann::json& value, std::string_view where, std::int64_t min,
                                      std::int64_t max);
[[nodiscard]] std::uint64_t as_u64(const nlohmann::json& value, std::string_view where);
[[nodiscard]] std::uint32_t as_u32(const nlohmann::json& value, std::string_view where);
// A finite number (whole or not) within [min, max].
[[nodiscard]] double as_number(const nlohmann::json& value, std::string_view where, double min, double max);

// A field of an object, `fallback` when it is missing (a null value counts as missing only
// where the field says so); `where` names the object.
[[nodiscard]] bool field_bool(const nlohmann::json& object, std::string_view key, bool fallback, std::string_view where = {});
[[nodiscard]] std::string field_string(const nlohmann::json& object, std::string_view key, std::string_view fallback,
                                       std::string_view where = {});
[[nodiscard]] std::uint32_t field_u32(const nlohmann::json& object, std::string_view key, std::uint32_t fallback,
                                      std::string_view where = {});
[[nodiscard]] double field_number(const nlohmann::json& object, std::string_view key, double fallback, double min,
                                  double max, std::string_view where = {});
// The field's value, or nullptr when it is missing.
[[nodiscard]] const nlohmann::json* find_field(const nlohmann::json& object, std::string_view key);

}  // namespace quorvel::platform::sim
