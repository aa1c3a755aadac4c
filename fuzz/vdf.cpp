// Steam's KeyValues text: any text gives its (key, value) pairs, never a failure, and the pairs
// written back one per line (escaped as Steam writes them) read back as the same pairs. A size
// on disk taken from a value is that value's number exactly (a "+" and leading zeros aside).

#include <string>

#include "fuzz_input.hpp"
#include "gameopt/game_scan.hpp"
#include "gameopt/vdf.hpp"

namespace {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const auto pairs = gameopt::parse_vdf(fuzz::as_text(data, size));
  std::string written = "\"LibraryFolders\"\n{\n";
  for (const auto& [key, value] : pairs) written += "\t" + quoted(key) + "\t\t" + quoted(value) + "\n";
  written += "}\n";
  fuzz::require(gameopt::parse_vdf(written) == pairs, "the pairs written back read back the same");
  for (const auto& [key, value] : pairs) {
    const auto bytes = gameopt::parse_size_on_disk(value);
    if (!bytes) continue;
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    fuzz::require(std::to_string(*bytes) == digits, "a size on disk is its value's number");
  }
  return 0;
}
