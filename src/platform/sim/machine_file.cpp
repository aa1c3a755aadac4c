/*
 * Turns parsed JSON into checked C++ values, and each mismatch into an error that names the place.
 * The as_ functions check one value, the field_ functions look a key up first and fall back when
 * it is absent, and the section functions step into nested objects and lists. Callers pass the
 * path walked so far as `where`, which member_path and element_path extend, so a message can point
 * at a deep value.
 */
#include "platform/sim/machine_file.hpp"

#include <cmath>
#include <limits>

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// Names a value for an error: "a text", "the number 1e+300".
std::string kind_of(const json& value) {
  // Only numbers are printed in full: a number may have the right type and still be refused for
  // its range, so the message has to show it.
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "the number " + value.dump();
    default: return "another value";
  }
}

// Never returns, so the code after each check may take the value's type and range as settled.
[[noreturn]] void wrong(const json& value, std::string_view where, std::string_view expected) {
  throw MachineFileError(where, "must be " + std::string(expected) + ", not " + kind_of(value));
}

}  // namespace

MachineFileError::MachineFileError(std::string_view where, std::string_view what)
    : std::runtime_error("machine file: " + (where.empty() ? std::string("the document") : std::string(where)) + " " +
                         std::string(what)) {}

MachineFileError::MachineFileError(std::string_view detail) : std::runtime_error("machine file: " + std::string(detail)) {}

// At the top level `where` is empty and no dot is written: "" and "gpus" give "gpus", "presentmon"
// and "loop" give "presentmon.loop".
std::string member_path(std::string_view where, std::string_view key) {
  if (where.empty()) return std::string(key);
  return std::string(where) + "." + std::string(key);
}

std::string element_path(std::string_view where, std::size_t index) {
  return std::string(where) + "[" + std::to_string(index) + "]";
}

// The pointer reaches into `object` and holds only while that stays alive and unchanged. A key
// whose value is null is found, not missing.
const json* find_field(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() ? &*it : nullptr;
}

const json& section(const json& parent, std::string_view key, std::string_view where) {
  // Static, because the function returns a reference: an empty object made per call would be gone
  // before the caller read it.
  static const json empty = json::object();
  const json* value = find_field(parent, key);
  if (value == nullptr || value->is_null()) return empty;
  return as_object(*value, member_path(where, key));
}

const json& list_section(const json& parent, std::string_view key, std::string_view where) {
  static const json empty = json::array();
  const json* value = find_field(parent, key);
  if (value == nullptr || value->is_null()) return empty;
  if (!value->is_array()) wrong(*value, member_path(where, key), "a list");
  return *value;
}

const json& as_object(const json& value, std::string_view where) {
  if (!value.is_object()) wrong(value, where, "an object");
  return value;
}

bool as_bool(const json& value, std::string_view where) {
  if (!value.is_boolean()) wrong(value, where, "true or false");
  return value.get<bool>();
}

std::string as_string(const json& value, std::string_view where) {
  if (!value.is_string()) wrong(value, where, "a text");
  return value.get<std::string>();
}

// Each element is checked under its own path, so a number in third place is reported at "where[2]"
// and not against the whole list.
std::vector<std::string> as_strings(const json& value, std::string_view where) {
  if (!value.is_array()) wrong(value, where, "a list of texts");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < value.size(); ++i) out.push_back(as_string(value[i], element_path(where, i)));
  return out;
}

std::int64_t as_integer(const json& value, std::string_view where, std::int64_t min, std::int64_t max) {
  const std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  // A library integer is either unsigned or signed, and is_number_integer is true for both, so the
  // unsigned kind is handled first. Comparing before the cast keeps a value above the signed range
  // from turning negative: for as_u32, 4294967296 exceeds 4294967295 and is refused.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(max)) wrong(value, where, range);
    return static_cast<std::int64_t>(v);
  }
  // A number written as 5.0 is stored as floating point and is refused here, though its value is
  // whole.
  if (!value.is_number_integer()) wrong(value, where, range);
  const auto v = value.get<std::int64_t>();
  if (v < min || v > max) wrong(value, where, range);
  return v;
}

// Unsigned values pass over the full 64 bits, which as_integer could not return. Signed ones go
// through it with a minimum of 0, so -1 is an error.
std::uint64_t as_u64(const json& value, std::string_view where) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  return static_cast<std::uint64_t>(as_integer(value, where, 0, std::numeric_limits<std::int64_t>::max()));
}

std::uint32_t as_u32(const json& value, std::string_view where) {
  return static_cast<std::uint32_t>(as_integer(value, where, 0, std::numeric_limits<std::uint32_t>::max()));
}

double as_number(const json& value, std::string_view where, double min, double max) {
  if (!value.is_number()) wrong(value, where, "a number");
  const double v = value.get<double>();
  // The finite test is needed beside the range: NaN compares false with both limits and would pass
  // them.
  if (!std::isfinite(v) || v < min || v > max) {
    wrong(value, where, "a number from " + json(min).dump() + " to " + json(max).dump());
  }
  return v;
}

// The fallback serves an absent key only. A key written as null reaches as_bool and fails with
// "must be true or false, not null"; the other field_ functions treat null the same way.
bool field_bool(const json& object, std::string_view key, bool fallback, std::string_view where) {
  const json* v = find_field(object, key);
  return v == nullptr ? fallback : as_bool(*v, member_path(where, key));
}

std::string field_string(const json& object, std::string_view key, std::string_view fallback, std::string_view where) {
  const json* v = find_field(object, key);
  return v == nullptr ? std::string(fallback) : as_string(*v, member_path(where, key));
}

std::uint32_t field_u32(const json& object, std::string_view key, std::uint32_t fallback, std::string_view where) {
  const json* v = find_field(object, key);
  return v == nullptr ? fallback : as_u32(*v, member_path(where, key));
}

double field_number(const json& object, std::string_view key, double fallback, double min, double max,
                    std::string_view where) {
  const json* v = find_field(object, key);
  return v == nullptr ? fallback : as_number(*v, member_path(where, key), min, max);
}

}  // namespace quorvel::platform::sim
