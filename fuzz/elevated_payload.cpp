// The elevated instance's input: the payload, as its JSON and as the hexadecimal argument. An
// accepted payload encodes and decodes back the same, and a result path that passes the rules
// holds no control character and no "..".

#include "fuzz_input.hpp"
#include "tweaks/elevated_batch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  const std::string_view text = fuzz::as_text(data, size);
  (void)decode_payload(text);  // the same bytes as the command-line argument
  const auto payload = read_strict(text, read_payload);
  if (!payload) return 0;
  const auto again = decode_payload(encode_payload(*payload));
  require(again.has_value() && *again == *payload, "an encoded payload decodes back the same");
  if (is_elevated_result_path(payload->result_file)) {
    for (const char c : payload->result_file) {
      require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "an accepted result path holds no control character");
    }
    require(payload->result_file.find("..") == std::string::npos, "an accepted result path holds no \"..\"");
  }
  return 0;
}
