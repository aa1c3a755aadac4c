/*
 * Exercises the strict JSON layer from text to typed values and back. parse_strict turns text into
 * an optional Json, the typed readers throw JsonInvalid when a value has the wrong type or range,
 * and read_strict joins both steps into one optional result. The writer tests feed dumped text
 * back through the parser, which holds both directions to the same number format. Several tests
 * dereference parse results unchecked, so their texts must be valid JSON even where the typed read
 * is meant to fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "common/json.hpp"
#include "support/comma_locale.hpp"

namespace quorvel {
namespace {

// Needs no commas because each array holds just the next one: depth 2 gives [[]]. The tests use it
// on both sides of the depth limit, 128 accepted and 129 refused.
std::string nested_arrays(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

TEST(StrictJson, DocumentLevelDefects) {
  const std::pair<const char*, std::string> rejected[] = {
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"text after the value", "{} x"},
      {"second value", "{}{}"},
      {"empty", ""},
      {"truncated", "{\"a\": [1, 2"},
      {"depth 129", nested_arrays(129)},
      {"nan", "NaN"},
      {"overflowing float", "1e400"},
      {"invalid utf-8 in a string", "\"\xFF\""},
      {"lone surrogate escape", "\"\\ud800\""},
  };
  for (const auto& [name, text] : rejected) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_strict(text));
  }
  EXPECT_TRUE(parse_strict(nested_arrays(128)));
  EXPECT_TRUE(parse_strict(" \t\r\n{}\n "));
}

// The public conformance suite: every y_ document accepted, every n_ document rejected.
TEST(StrictJson, ConformanceSuite) {
  const auto dir = std::filesystem::path(QUORVEL_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Documents with another prefix have no outcome that the suite demands, so they are neither
    // run nor counted.
    if (!name.starts_with("y_") && !name.starts_with("n_")) continue;
    // Binary mode hands the parser the file's bytes as they are; text mode on Windows would turn
    // CR LF into LF first.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    SCOPED_TRACE(name);
    EXPECT_EQ(parse_strict(text.str()).has_value(), name.starts_with("y_"));
    ++checked;
  }
  // Guards against a partly copied suite, where the loop would pass on whatever is left. Updating
  // the test data means updating this number too.
  EXPECT_EQ(checked, 283);
}

struct IntegerRow {
  const char* text;
  bool u32;
  bool u64;
  bool i32;
};

TEST(StrictJson, IntegersHaveExactTypes) {
  // The rows sit on both sides of each limit: 4294967295 fits u32 and 4294967296 does not. 5.0 and
  // 5e0 are refused although their value is whole, because the readers go by the type of the
  // number as written.
  const IntegerRow rows[] = {
      {"0", true, true, true},
      {"4294967295", true, true, false},
      {"4294967296", false, true, false},
      {"18446744073709551615", false, true, false},
      {"18446744073709551616", false, false, false},
      {"-1", false, false, true},
      {"-2147483648", false, false, true},
      {"-2147483649", false, false, false},
      {"2147483647", true, true, true},
      {"5.0", false, false, false},
      {"5e0", false, false, false},
      {"\"5\"", false, false, false},
      {"true", false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const Json v = *parse_strict(r.text);
    // Takes the reader itself as its argument, so one lambda serves the three integer types. Just
    // JsonInvalid counts as a refusal; another exception escapes and fails the test.
    const auto accepts = [&](auto read) {
      try {
        read(v);
        return true;
      } catch (const JsonInvalid&) {
        return false;
      }
    };
    EXPECT_EQ(accepts(read_u32), r.u32);
    EXPECT_EQ(accepts(read_u64), r.u64);
    EXPECT_EQ(accepts(read_i32), r.i32);
  }
  EXPECT_FLOAT_EQ(read_f32(*parse_strict("7")), 7.0f);  // a float field takes an integer
}

// A float field holds what a float can: a number whose nearest float is an infinity is out of
// range, so what is read is always what the writer gives back.
TEST(JsonReader, FloatFieldsRefuseNumbersBeyondTheFloatRange) {
  // An empty read means that read_f32 must throw. The largest float is about 3.40282347e38 and the
  // midpoint to the next step about 3.40282357e38, so 3.40282356e38 still rounds down to the
  // maximum while 3.4028236e38 would round to infinity. The long integer row shows that the same
  // limit applies to a number written without an exponent.
  const struct {
    const char* text;
    std::optional<float> read;
  } rows[] = {
      {"1e39", std::nullopt},
      {"-1e39", std::nullopt},
      {"3.4028236e38", std::nullopt},  // past the midpoint to the next (infinite) step
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"3.40282356e38", std::numeric_limits<float>::max()},
      {"-3.4028235e38", std::numeric_limits<float>::lowest()},
      {"1e-50", 0.0f},  // underflow is the nearest float, not an error
      {"100000000000000000000000000000000000000000", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const Json v = *parse_strict(row.text);
    // Declared outside the try block so that it stays empty when read_f32 throws, which is what
    // the refused rows are compared with.
    std::optional<float> read;
    try {
      read = read_f32(v);
    } catch (const JsonInvalid& e) {
      EXPECT_EQ(e.reason, std::string("invalid value: ") + describe_json_value(v) + ", expected f32");
    }
    EXPECT_EQ(read, row.read);
    if (read) {
      EXPECT_EQ(read_f32(*parse_strict(dump_compact(json_f32(*read)))), *read);
    }
  }
}

// The default of b is a visible text, so a test can tell a field that was left alone from one that
// was read as empty.
struct Pair {
  std::uint32_t a = 0;
  std::string b = "default";
};

// The order of the calls is also the order of the array form: a takes element 0 and b element 1.
// finish comes after the last field because only then is it known how many elements the record can
// use.
Pair read_pair(const Json& v) {
  RecordReader r(v, RecordReader::Form::object_or_array);
  Pair p;
  p.a = r.required("a", read_u32);
  r.optional("b", p.b, read_string);
  r.finish();
  return p;
}

TEST(StrictJson, RecordsFromObjectsOrArrays) {
  // read_strict reports a bad record as an empty optional, so the refused rows below need no
  // exception handling.
  const auto read = [](std::string_view text) { return read_strict(text, read_pair); };
  EXPECT_EQ(read(R"({"a": 1, "b": "x"})")->b, "x");
  EXPECT_EQ(read(R"({"b": "x", "a": 2, "unknown": [1, {"deep": null}]})")->a, 2u);
  EXPECT_EQ(read(R"({"a": 1})")->b, "default");
  EXPECT_EQ(read(R"([3, "y"])")->b, "y");
  EXPECT_EQ(read(R"([3])")->b, "default");
  EXPECT_FALSE(read(R"({"a": 1, "a": 1})"));          // a field twice
  EXPECT_FALSE(read(R"({"b": "x"})"));                // a required field missing
  EXPECT_FALSE(read(R"([])"));
  EXPECT_FALSE(read(R"([3, "y", true])"));            // more elements than fields
  EXPECT_FALSE(read(R"({"a": -1})"));
  EXPECT_TRUE(read(R"({"a": 1, "x": 1, "x": 2})"));    // unknown keys are not checked
}

TEST(StrictJson, MapsKeepTheLaterOfTwoEqualKeys) {
  const Json v = *parse_strict(R"({"k": 1, "j": 2, "k": 3})");
  std::map<std::string, std::uint32_t> map;
  // Assigning through operator[] lets a later call for the same key replace the earlier value;
  // insert would keep the first one.
  read_members(v, [&](const std::string& key, const Json& value) { map[key] = read_u32(value); });
  EXPECT_EQ(map, (std::map<std::string, std::uint32_t>{{"j", 2}, {"k", 3}}));
  EXPECT_EQ(read_any(v), SortedJson::parse(R"({"j": 2, "k": 3})"));
}

TEST(JsonWriter, PrettyAndCompactForms) {
  // Json prints its members in the order they were added, while the SortedJson value placed inside
  // it comes out by key, so z, a is written as a, z.
  Json record = Json::object();
  record["backups"] = Json::object();
  record["list"] = Json::array({1, "ação"});
  record["f"] = json_f32(0.1f);
  record["nan"] = json_f32(std::numeric_limits<float>::quiet_NaN());
  record["sorted"] = SortedJson::parse(R"({"z": 1, "a": 2})");
  EXPECT_EQ(dump_pretty(record),
            "{\n"
            "  \"backups\": {},\n"
            "  \"list\": [\n"
            "    1,\n"
            "    \"ação\"\n"
            "  ],\n"
            "  \"f\": 0.1,\n"
            "  \"nan\": null,\n"
            "  \"sorted\": {\n"
            "    \"a\": 2,\n"
            "    \"z\": 1\n"
            "  }\n"
            "}");
  EXPECT_EQ(dump_compact(record), R"({"backups":{},"list":[1,"ação"],"f":0.1,"nan":null,"sorted":{"a":2,"z":1}})");
}

TEST(JsonWriter, FloatsRoundTripThroughTheirShortestText) {
  for (float f : {0.1f, 1.0f / 3.0f, 16777216.0f, 1e-7f, 123.456f, -2.5f, 3.4028235e38f, 17.479908f}) {
    SCOPED_TRACE(f);
    const std::string text = dump_compact(json_f32(f));
    EXPECT_EQ(read_f32(*parse_strict(text)), f);
    // A float widened to double would print 0.1f as 0.10000000149011612, 19 characters, so the
    // length limit catches a writer that forgets the narrower type.
    EXPECT_LE(text.size(), 16u);
  }
  EXPECT_EQ(dump_compact(json_f32(std::numeric_limits<float>::infinity())), "null");
  EXPECT_EQ(dump_compact(json_f32(17.479908f)), "17.479908");
  // Whole doubles keep their .0 so that they read back as floating point, and negative zero keeps
  // its sign.
  EXPECT_EQ(dump_compact(Json::array({5.0, 1e21, -0.0})), "[5.0,1e+21,-0.0]");
  EXPECT_EQ(dump_compact(Json("tab\t\x01\"\\\xFF")), "\"tab\\t\\u0001\\\"\\\\\xEF\xBF\xBD\"");
}

TEST(JsonWriter, NumbersDoNotFollowTheDesktopsDecimalComma) {
  // Has to exist before the first number is written. The parse at the end matters as well: a
  // conversion that followed this locale would stop at the point and read 1.25 as 1.
  testing::CommaDecimalLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no localedef here to make a decimal-comma locale";
  EXPECT_EQ(dump_compact(Json::array({json_f32(0.1f), json_f32(17.479908f), json_f32_number(-2.5f), 0.5})),
            "[0.1,17.479908,-2.5,0.5]");
  EXPECT_EQ(read_f32(*parse_strict("1.25")), 1.25f);
}

}  // namespace
}  // namespace quorvel
