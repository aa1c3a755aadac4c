// The games' configuration files in their seven syntaxes: the reader and the editor never fail
// on any text, and they agree: after an edit of a key the reader finds (or of one the syntax
// adds when missing), the key reads back as exactly the new value.
//
// An Ini file's frame cap, found by its name in a named section, reads and is written through
// the qualified key it is answered with.
//
// Input: a byte choosing the syntax, the key and the value (each ended by a NUL byte), then the
// file's text.

#include <array>
#include <string>

#include "fuzz_input.hpp"
#include "gamecfg/config_editor.hpp"
#include "gamecfg/config_reader.hpp"

namespace quorvel::fuzz {
namespace {

using gamecfg::ConfigFormat;

// Values and keys every syntax can hold as they are: no blanks at the ends, no quotes, brackets,
// separators or line breaks. The structure a syntax's keys need ("/", "*", "@", ".") is added
// per syntax.
constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+";

// `text` mapped byte for byte into `alphabet`, so the fuzzer still steers it.
std::string within(std::string_view text, std::string_view alphabet) {
  std::string out;
  for (const char c : text) out += alphabet[static_cast<unsigned char>(c) % alphabet.size()];
  return out;
}

std::string natural_key(ConfigFormat format, std::string_view raw) {
  switch (format) {
    case ConfigFormat::Ini: {
      std::string key = within(raw, std::string(kPlain) + "./*");
      // A name is needed after the last "/".
      if (key.empty() || key.back() == '/') key += "n";
      return key;
    }
    case ConfigFormat::QuotedPairs: {
      std::string key(raw);  // any byte but a line break: its tokens take escapes
      for (char& c : key) {
        if (c == '\n' || c == '\r') c = '_';
      }
      return key;
    }
    case ConfigFormat::AtIndexedLines: return within(raw, std::string(kPlain) + ".") + "@0";
    case ConfigFormat::DottedKeys: return within(raw, std::string(kPlain) + ".*");
    default: return within(raw, std::string(kPlain) + ".");
  }
}

std::string natural_value(ConfigFormat format, std::string_view raw) {
  if (format != ConfigFormat::QuotedPairs) return within(raw, std::string(kPlain) + ".");
  std::string value(raw);
  for (char& c : value) {
    if (c == '\n' || c == '\r') c = '_';
  }
  return value;
}

// Whether the editor adds the key when the file does not have it.
bool adds_missing(ConfigFormat format, std::string_view key) {
  if (format == ConfigFormat::QuotedPairs || format == ConfigFormat::ColonPairs) return true;
  if (format != ConfigFormat::Ini) return false;
  const std::size_t slash = key.rfind('/');
  return slash == std::string_view::npos || key.substr(0, slash) != "*";
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using namespace quorvel::fuzz;
  FuzzInput input(data, size);
  const ConfigFormat format = gamecfg::kConfigFormats[input.byte() % std::size(gamecfg::kConfigFormats)];
  const std::string_view raw_key = input.text();
  const std::string_view raw_value = input.text();
  const std::string_view text = input.rest();

  // Any key, any value, any text: an answer, never a failure.
  (void)gamecfg::read_config_value(text, format, raw_key);
  (void)gamecfg::read_config_value(gamecfg::edit_config_text(text, format, raw_key, raw_value), format, raw_key);

  const std::string key = natural_key(format, raw_key);
  const std::string value = natural_value(format, raw_value);
  const bool present = gamecfg::read_config_value(text, format, key).has_value();
  const std::string edited = gamecfg::edit_config_text(text, format, key, value);
  if (present || adds_missing(format, key)) {
    require(gamecfg::read_config_value(edited, format, key) == value, "an edited key reads back as the new value");
  } else {
    require(!gamecfg::read_config_value(edited, format, key).has_value(), "a key the syntax does not add stays missing");
  }
  (void)gamecfg::config_values_equal(gamecfg::read_config_value(text, format, key), value);

  if (format == ConfigFormat::Ini) {
    const std::string name = key.substr(key.rfind('/') + 1);
    if (const auto qualified = gamecfg::read_fps_cap_value(text, name)) {
      require(gamecfg::read_config_value(text, format, *qualified).has_value(), "the cap reads through its qualified key");
      const std::string capped = gamecfg::edit_config_text(text, format, *qualified, value);
      require(gamecfg::read_fps_cap_value(capped, name) == qualified &&
                  gamecfg::read_config_value(capped, format, *qualified) == value,
              "a cap written reads back at the same key");
    }
  }
  return 0;
}
