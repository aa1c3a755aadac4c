/*
 * Parses, reads and writes JSON under stricter rules than the library's own. Text passes a few
 * byte checks in parse_strict, then the library's parser feeds StrictBuilder, whose callbacks grow
 * a tree in which repeated keys survive. The typed readers and RecordReader walk that tree and
 * report a defect by throwing JsonInvalid, while parse_strict itself answers with an empty
 * optional. In the other direction, Writer recurses over a tree and appends to one string.
 * RecordReader keeps a position between calls, so fields are asked for in order and finish comes
 * last.
 */
#include "common/json.hpp"

#include "common/utf.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// Builds the document itself instead of letting the library do it, so that objects keep
// every member (repetitions too) and the depth and number rules apply while parsing.
class StrictBuilder final : public nlohmann::json_sax<Json> {
 public:
  Json root;

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
  // Answering false stops the parse, so a number that is not finite makes the whole document
  // invalid.
  bool number_float(number_float_t v, const string_t&) override { return std::isfinite(v) && add(Json(v)); }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  // One slot is enough for all depths: place uses the key up when its value arrives, or when a
  // nested container opens, before an inner key can replace it.
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The open containers, innermost last, as pointers into root. They stay valid because values are
  // appended just to the innermost one: a parent's storage cannot move until its child is closed
  // and popped.
  std::vector<Json*> stack_;
  string_t key_;

  // Places a value in the open container (or as the root); answers where it now lives.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.get_ref<Json::array_t&>().push_back(std::move(v));
      return &top.get_ref<Json::array_t&>().back();
    }
    // Appending to the ordered map's storage directly keeps a repeated key as a second member.
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(top.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }

  bool add(Json&& v) {
    place(std::move(v));
    return true;
  }

  bool open(Json&& container) {
    // Checked before the container is added, so 128 may be open at once and a 129th fails the
    // parse.
    if (stack_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }
};

template <class T>
constexpr const char* integer_name() {
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  return "i64";
}

template <class T>
T read_integer(const Json& value) {
  // json_invalid throws, so nothing after a call to this runs and the casts below see only values
  // that fit.
  const auto out_of_range = [&] { json_invalid("invalid value: " + describe_json_value(value) + ", expected " + integer_name<T>()); };
  // Tested first because is_number_integer is also true for unsigned values, and reading one above
  // the int64 maximum as signed would change it.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) out_of_range();
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      // The sign has to be tested before the cast: -1 would become 18446744073709551615, which
      // passes the next test when T is a u64.
      if (v < 0) out_of_range();
      if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) out_of_range();
    } else {
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        out_of_range();
      }
    }
    return static_cast<T>(v);
  }
  // Floats land here too, so 5.0 fails as a wrong type, not as a wrong value.
  json_invalid_type(value, integer_name<T>());
}

}  // namespace

void json_invalid() { throw JsonInvalid{}; }

void json_invalid(std::string reason) { throw JsonInvalid(std::move(reason)); }

void json_invalid_type(const Json& value, std::string_view expected) {
  json_invalid("invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (static_cast<unsigned char>(c) >= 0x10) out += kHex[static_cast<unsigned char>(c) >> 4];
          out += kHex[static_cast<unsigned char>(c) & 0xF];
          out += "}";
        } else {
          out += c;
        }
    }
  }
  out += "\"";
  return out;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + quote_text(value.get<std::string>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// Goes from float to shortest text to double: 0.1F becomes "0.1", then the double nearest to 0.1.
// A direct conversion would carry the float's rounding error along.
Json json_f32(float value) {
  if (!std::isfinite(value)) return Json(nullptr);
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  // Read back with from_chars, not strtod: the desktop toolkit sets the C locale from the
  // user's, and in pt-BR strtod stops at the "." of "0.1".
  double shortest = 0;
  std::from_chars(buf, res.ptr, shortest);
  return Json(shortest);
}

Json json_f32_or_null(const std::optional<float>& value) { return value ? json_f32(*value) : Json(nullptr); }

Json json_f32_number(float value) {
  if (std::isnan(value)) return json_f32(0.0F);
  // lowest is the most negative float; min would be the smallest positive normal one.
  if (std::isinf(value)) return json_f32(value > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest());
  return json_f32(value);
}

namespace {

// The writer is ours rather than the library's: its number printer does not always give the
// shortest text that reads back as the same value (17.479908 came out as 17.479907999999998).
class Writer {
 public:
  explicit Writer(int indent) : indent_(indent) {}

  std::string take() { return std::move(out_); }

  // depth is the level of v itself: its children are indented one level further, its closing
  // bracket at the same level. With indent 2, {"a":[1]} puts "a" after 2 spaces, 1 after 4, ]
  // after 2 and } after none.
  void value(const Json& v, int depth) {
    switch (v.type()) {
      case Json::value_t::null: out_ += "null"; break;
      case Json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
      case Json::value_t::number_integer: number(v.get<std::int64_t>()); break;
      case Json::value_t::number_unsigned: number(v.get<std::uint64_t>()); break;
      case Json::value_t::number_float: floating(v.get<double>()); break;
      case Json::value_t::string: string(v.get_ref<const std::string&>()); break;
      case Json::value_t::array: {
        // Empty containers are finished here, as close would put a line break between the brackets
        // in pretty output.
        if (v.empty()) {
          out_ += "[]";
          break;
        }
        out_ += '[';
        bool first = true;
        for (const Json& element : v) {
          separator(first, depth + 1);
          value(element, depth + 1);
        }
        close(']', depth);
        break;
      }
      case Json::value_t::object: {
        if (v.empty()) {
          out_ += "{}";
          break;
        }
        out_ += '{';
        bool first = true;
        for (const auto& member : v.items()) {
          separator(first, depth + 1);
          string(member.key());
          out_ += indent_ < 0 ? ":" : ": ";
          value(member.value(), depth + 1);
        }
        close('}', depth);
        break;
      }
      default: out_ += "null"; break;  // binary values are never written
    }
  }

 private:
  std::string out_;
  int indent_;

  void newline(int depth) {
    if (indent_ < 0) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth * indent_), ' ');
  }

  // Called before each element, not after it, so no comma follows the last one.
  void separator(bool& first, int depth) {
    if (!first) out_ += ',';
    first = false;
    newline(depth);
  }

  void close(char bracket, int depth) {
    newline(depth);
    out_ += bracket;
  }

  template <class T>
  void number(T v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }

  // The shortest text that reads back as the same double; integral values keep a ".0" so they
  // read as what they are. Non-finite values have no JSON text: null.
  void floating(double v) {
    if (!std::isfinite(v)) {
      out_ += "null";
      return;
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out_ += text;
    // The value 5 comes out as "5" and becomes "5.0", so it parses as a float again and not as an
    // integer; 1e+30 already has an "e" and stays.
    if (text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
  }

  void string(const std::string& raw) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string text = utf8_lossy(raw);
    out_ += '"';
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          if (u < 0x20) {
            out_ += "\\u00";
            out_ += kHex[u >> 4];
            out_ += kHex[u & 0xF];
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }
};

std::string dump_with(const Json& value, int indent) {
  Writer writer(indent);
  writer.value(value, 0);
  return writer.take();
}

}  // namespace

std::string dump_compact(const Json& value) { return dump_with(value, -1); }

std::string dump_pretty(const Json& value) { return dump_with(value, 2); }

std::optional<Json> parse_strict(std::string_view text) {
  // The platform parser would skip a byte-order mark silently; a strict document has none.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // The platform parser reads a NUL byte as the end of the input; JSON text never holds one.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  StrictBuilder builder;
  try {
    // The last argument makes anything but white space after the value an error.
    if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true)) {
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return std::move(builder.root);
}

std::uint32_t read_u32(const Json& value) { return read_integer<std::uint32_t>(value); }
std::uint64_t read_u64(const Json& value) { return read_integer<std::uint64_t>(value); }
std::int32_t read_i32(const Json& value) { return read_integer<std::int32_t>(value); }
std::int64_t read_i64(const Json& value) { return read_integer<std::int64_t>(value); }

float read_f32(const Json& value) {
  if (!value.is_number()) json_invalid_type(value, "f32");
  const double v = value.get<double>();
  // Beyond the largest float by half a step or more the nearest float is an infinity, which no
  // writer gives back as the number it read: such a value is out of range. Closer than that it
  // is the largest float (its shortest text, 3.4028235e38, reads as a slightly larger double).
  constexpr double kMax = std::numeric_limits<float>::max();
  // The largest float is 2^128 - 2^104 and the step below it is 2^104, so the limit is 2^128 -
  // 2^103, which a double holds exactly.
  constexpr double kRoundsToInfinity = kMax + 0x1p103;  // half of the float step at the top
  if (std::abs(v) >= kRoundsToInfinity) json_invalid("invalid value: " + describe_json_value(value) + ", expected f32");
  // Casting a double beyond the float range is undefined in C++, so values between kMax and the
  // limit are replaced before the cast: 3.4028235e38 becomes the largest float.
  if (std::abs(v) > kMax) return v > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
  return static_cast<float>(v);
}

double read_f64(const Json& value) {
  if (!value.is_number()) json_invalid_type(value, "f64");
  return value.get<double>();
}

bool read_bool(const Json& value) {
  if (!value.is_boolean()) json_invalid_type(value, "a boolean");
  return value.get<bool>();
}

std::string read_string(const Json& value) {
  if (!value.is_string()) json_invalid_type(value, "a string");
  return value.get<std::string>();
}

SortedJson read_any(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      // Starting from an explicit object keeps an empty one as {}; a default SortedJson is null.
      // The same goes for the array below.
      SortedJson out = SortedJson::object();
      // Assigning through operator[] overwrites, so {"a":1,"a":2} ends as {"a":2}.
      for (const auto& member : value.items()) out[member.key()] = read_any(member.value());
      return out;
    }
    case Json::value_t::array: {
      SortedJson out = SortedJson::array();
      for (const Json& element : value) out.push_back(read_any(element));
      return out;
    }
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>();
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::null: return nullptr;
    default: json_invalid();
  }
}

// Keeps a reference to value, which must outlive the reader.
RecordReader::RecordReader(const Json& value, Form form) : value_(value) {
  if (value.is_object()) return;
  if (form == Form::object_or_array && value.is_array()) {
    array_ = true;
    return;
  }
  json_invalid_type(value, "an object");
}

// In the array form the key is ignored and each call takes the next element, so a field asked for
// twice or out of order gets another field's value: from [7, 8] the first call gives 7, the second
// 8, the third nullptr.
const Json* RecordReader::field(std::string_view key) {
  if (array_) {
    if (next_index_ >= value_.size()) return nullptr;
    return &value_[next_index_++];
  }
  const Json* found = nullptr;
  // The loop goes on after a match, since stopping there would miss a repetition.
  for (const auto& member : value_.items()) {
    if (member.key() != key) continue;
    if (found != nullptr) json_invalid("duplicate field `" + std::string(key) + "`");
    found = &member.value();
  }
  return found;
}

// Call after the last field, as the number asked for so far counts as the expected length: 5
// elements after 3 calls give "invalid length 5, expected 3 elements". In the object form, members
// nobody asked for are accepted.
void RecordReader::finish() const {
  if (array_ && next_index_ < value_.size()) {
    json_invalid("invalid length " + std::to_string(value_.size()) + ", expected " + std::to_string(next_index_) +
                 " elements");
  }
}

}  // namespace quorvel
