// The runner's reading of the elevated instance's answer: an exit code (the first byte) and the
// result file's text (the rest). Success only ever comes from exit code 0 and a first line "ok".

#include "common/text.hpp"
#include "fuzz_input.hpp"
#include "tweaks/elevated_runner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput input(data, size);
  const std::uint32_t exit_code = input.byte() % 4;
  const std::string_view text = input.rest();
  const auto outcome = elevated_outcome(exit_code, text);
  if (outcome) {
    require(exit_code == 0, "success comes with exit code 0 only");
    require(trim(text.substr(0, text.find('\n'))) == "ok", "success comes from a first line \"ok\" only");
  } else {
    require(!outcome.error().text.empty() || trim(text.substr(0, text.find('\n'))) == "erro",
            "a failure says why, unless the batch's own error text is empty");
  }
  return 0;
}
