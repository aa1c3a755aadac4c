#pragma once

// The seven syntaxes of the games' own configuration files that the optimizer reads and edits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::gamecfg {

enum class ConfigFormat : std::uint8_t {
  Ini = 0,                // [Section] header lines and name=value lines
  QuotedPairs = 1,        // lines of double-quoted tokens: "key" "value" (backslash escapes)
  ColonPairs = 2,         // key:value lines
  XmlValueAttribute = 3,  // <Key value="..."/> elements
  XmlNamedElement = 4,    // <type name="Key">value</type> elements
  AtIndexedLines = 5,     // Name@Index;...  = value // comment
  DottedKeys = 6,         // dotted.key="value" lines
};

inline constexpr ConfigFormat kConfigFormats[] = {
    ConfigFormat::Ini,
    ConfigFormat::QuotedPairs,
    ConfigFormat::ColonPairs,
    ConfigFormat::XmlValueAttribute,
    ConfigFormat::XmlNamedElement,
    ConfigFormat::AtIndexedLines,
    ConfigFormat::DottedKeys,
};

// The enumerator's own name ("Ini", "QuotedPairs", ...).
[[nodiscard]] std::string_view config_format_name(ConfigFormat format);

// The format of one of those names, compared without regard to ASCII case.
[[nodiscard]] std::optional<ConfigFormat> parse_config_format(std::string_view name);

}  // namespace quorvel::gamecfg
