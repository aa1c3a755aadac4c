// The state file: any text is a Store or none, and an accepted Store writes and reads back the
// same.

#include "fuzz_input.hpp"
#include "lib/state_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  const auto store = parse_store(fuzz::as_text(data, size));
  if (!store) return 0;
  const std::string text = render_store(*store);
  const auto again = parse_store(text);
  require(again.has_value(), "a written state file reads back");
  require(*again == *store, "a written state file reads back as the same Store");
  require(render_store(*again) == text, "a state file read back writes the same text");
  return 0;
}
