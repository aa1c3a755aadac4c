/*
 * Converts configuration formats to names and back, with parsing comparing against the names that
 * config_format_name returns, so each spelling stands in one place.
 */
#include "gamecfg/config_format.hpp"

#include "common/text.hpp"

namespace quorvel::gamecfg {

std::string_view config_format_name(ConfigFormat format) {
  switch (format) {
    case ConfigFormat::Ini:
      return "Ini";
    case ConfigFormat::QuotedPairs:
      return "QuotedPairs";
    case ConfigFormat::ColonPairs:
      return "ColonPairs";
    case ConfigFormat::XmlValueAttribute:
      return "XmlValueAttribute";
    case ConfigFormat::XmlNamedElement:
      return "XmlNamedElement";
    case ConfigFormat::AtIndexedLines:
      return "AtIndexedLines";
    case ConfigFormat::DottedKeys:
      return "DottedKeys";
  }
  // Reached only by a value outside the enumerators, which gets an empty name.
  return {};
}

std::optional<ConfigFormat> parse_config_format(std::string_view name) {
  for (ConfigFormat format : kConfigFormats) {
    if (equals_ignore_ascii_case(config_format_name(format), name)) return format;
  }
  return std::nullopt;
}

}  // namespace quorvel::gamecfg
