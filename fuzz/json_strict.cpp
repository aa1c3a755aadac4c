// The strict JSON reader: any text is a document or none, a document reads back the same after
// writing (compact or pretty), and every typed reader answers a value or JsonInvalid.

#include "common/json.hpp"
#include "fuzz_input.hpp"

namespace quorvel::fuzz {
namespace {

template <class Read>
void try_read(const Json& value, Read&& read) {
  try {
    (void)read(value);
  } catch (const JsonInvalid&) {
  }
}

void read_every_way(const Json& value, int& budget) {
  if (--budget < 0) return;
  try_read(value, read_u32);
  try_read(value, read_u64);
  try_read(value, read_i32);
  try_read(value, read_i64);
  try_read(value, read_f32);
  try_read(value, read_f64);
  try_read(value, read_bool);
  try_read(value, read_string);
  try_read(value, read_any);
  try_read(value, [](const Json& v) {
    RecordReader record(v, RecordReader::Form::object_or_array);
    (void)record.field("a");
    (void)record.field("b");
    record.finish();
    return 0;
  });
  if (value.is_array() || value.is_object()) {
    for (const Json& child : value) read_every_way(child, budget);
  }
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  const auto doc = parse_strict(fuzz::as_text(data, size));
  if (!doc) return 0;
  const std::string compact = dump_compact(*doc);
  const auto again = parse_strict(compact);
  require(again.has_value(), "a written document reads back");
  require(dump_compact(*again) == compact, "a written document reads back as the same document");
  const auto pretty = parse_strict(dump_pretty(*doc));
  require(pretty.has_value() && dump_compact(*pretty) == compact, "the pretty form reads back as the same document");
  int budget = 2000;
  fuzz::read_every_way(*doc, budget);
  return 0;
}
