#pragma once

// The JSON kit. Records are written by hand into `Json` (an ordered object keeps the key order
// of the record's documentation) and dumped here. Everything the program reads back from a file
// or another process goes through the strict reader: one defect, one "invalid" answer.
//
// Strictness, where the platform's parser alone is lenient: no byte-order mark, nothing but
// white space after the value, nesting at most 128 deep, numbers read with the exact integer
// type a field asks for (5.0 is not an integer, 4294967296 is not a u32), and a record field
// given twice makes the record invalid while a map keeps the later of two equal keys.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel {

// Records, with members in the order they were written or parsed. Objects that came out of
// `parse_strict` keep every member as written, repeated keys included; read them with the
// readers below, which know what a repetition means.
using Json = nlohmann::ordered_json;

// Free-form values whose objects are written with their keys in ascending order.
using SortedJson = nlohmann::json;

inline constexpr int kMaxJsonDepth = 128;

// ---- Writing ----------------------------------------------------------------------------

// A 32-bit float as a number whose shortest text is the float's own shortest round-trip text
// (0.1f is written "0.1", not "0.10000000149011612"). NaN and infinity become null, which
// `dump_*` would write for them anyway: the writer never produces text no reader accepts.
[[nodiscard]] Json json_f32(float value);

// The same for a float that its reader requires as a number (null there would make the whole
// document invalid): NaN becomes 0 and an infinity the largest finite float of its sign.
[[nodiscard]] Json json_f32_number(float value);

// A 32-bit float, or null when there is none.
[[nodiscard]] Json json_f32_or_null(const std::optional<float>& value);

// Compact: no white space at all.
[[nodiscard]] std::string dump_compact(const Json& value);
// Pretty: every member on its own line, two spaces per level, "key": value, empty containers
// as {} and [], no line break after the last closing bracket.
[[nodiscard]] std::string dump_pretty(const Json& value);

// ---- Reading ----------------------------------------------------------------------------

// The one answer a strict reader gives for any defect. Readers throw it; the place that reads
// a whole document catches it and answers none. `reason` says what was wrong in a JSON
// reader's usual words ("invalid type: string \"true\", expected a boolean", "missing field
// `data`"), for the places that show it to a developer (command argument errors); it may be
// empty.
struct JsonInvalid : std::exception {
  std::string reason;

  JsonInvalid() = default;
  explicit JsonInvalid(std::string why) : reason(std::move(why)) {}
  const char* what() const noexcept override { return "invalid JSON"; }
};

[[noreturn]] void json_invalid();
[[noreturn]] void json_invalid(std::string reason);
// Throws "invalid type: <what `value` is>, expected <expected>".
[[noreturn]] void json_invalid_type(const Json& value, std::string_view expected);

// What a value is, for a reason: `string "x"`, "boolean `true`", "integer `5`",
// "floating point `1.5`", "null", "map", "sequence".
[[nodiscard]] std::string describe_json_value(const Json& value);

// A text in double quotes, with quotes, backslashes and control characters escaped, as a
// reason or a failure description quotes it.
[[nodiscard]] std::string quote_text(std::string_view text);

// Parses a whole document under the strict rules above (repetitions of keys kept).
[[nodiscard]] std::optional<Json> parse_strict(std::string_view text);

// Reads a whole document with `read` (which throws JsonInvalid on any defect); none when the
// text or the reading fails.
template <class Read>
[[nodiscard]] auto read_strict(std::string_view text, Read&& read) -> std::optional<decltype(read(std::declval<const Json&>()))> {
  auto doc = parse_strict(text);
  if (!doc) return std::nullopt;
  try {
    return read(*doc);
  } catch (const JsonInvalid&) {
    return std::nullopt;
  }
}

// Scalars with exact types. Integers must be written without fraction or exponent.
[[nodiscard]] std::uint32_t read_u32(const Json& value);
[[nodiscard]] std::uint64_t read_u64(const Json& value);
[[nodiscard]] std::int32_t read_i32(const Json& value);
[[nodiscard]] std::int64_t read_i64(const Json& value);
[[nodiscard]] float read_f32(const Json& value);
[[nodiscard]] double read_f64(const Json& value);
[[nodiscard]] bool read_bool(const Json& value);
[[nodiscard]] std::string read_string(const Json& value);

// Null reads as none; anything else through `read`.
template <class Read>
[[nodiscard]] auto read_nullable(const Json& value, Read&& read) -> std::optional<decltype(read(value))> {
  if (value.is_null()) return std::nullopt;
  return read(value);
}

template <class Read>
[[nodiscard]] auto read_list(const Json& value, Read&& read) -> std::vector<decltype(read(value))> {
  if (!value.is_array()) json_invalid_type(value, "a sequence");
  std::vector<decltype(read(value))> out;
  out.reserve(value.size());
  for (const Json& element : value) out.push_back(read(element));
  return out;
}

// Calls `visit(key, value)` for every member of an object in the order written, repeated keys
// included, so a map that assigns each one keeps the later value.
template <class Visit>
void read_members(const Json& value, Visit&& visit) {
  if (!value.is_object()) json_invalid_type(value, "a map");
  for (const auto& member : value.items()) visit(member.key(), member.value());
}

// Any value, as a free-form value; of two equal keys in one object the later wins.
[[nodiscard]] SortedJson read_any(const Json& value);

// A record read field by field, from an object, or (where the record allows it) from an array
// holding its fields in declaration order. Ask for the fields in declaration order.
class RecordReader {
 public:
  enum class Form { object, object_or_array };

  explicit RecordReader(const Json& value, Form form = Form::object);

  // The field's value, or nullptr when it is missing. A field given twice is invalid.
  [[nodiscard]] const Json* field(std::string_view key);

  // Reads a field that must be present.
  template <class Read>
  auto required(std::string_view key, Read&& read) -> decltype(read(std::declval<const Json&>())) {
    const Json* v = field(key);
    if (v == nullptr) json_invalid("missing field `" + std::string(key) + "`");
    return read(*v);
  }

  // Reads a field when present into `out`; a missing field leaves `out` at its default.
  template <class T, class Read>
  void optional(std::string_view key, T& out, Read&& read) {
    if (const Json* v = field(key)) out = read(*v);
  }

  // In the array form, elements beyond the record's fields are invalid.
  void finish() const;

 private:
  const Json& value_;
  bool array_ = false;
  std::size_t next_index_ = 0;
};

}  // namespace quorvel
