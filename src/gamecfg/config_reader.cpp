/*
 * Finds one key's value by scanning the text from the top and stopping at the first match, with
 * one reader for each syntax behind read_config_value. Line-based readers split the text and test
 * each line, while the XML ones search the whole text for a range. The other functions build on
 * this lookup to decide whether a setting applies, whether two values are equal and which section
 * holds a frame-rate cap. No state is kept between calls, so each call scans again.
 */
#include "gamecfg/config_reader.hpp"

#include <charconv>
#include <cmath>

#include "common/text.hpp"
#include "gamecfg/config_syntax.hpp"

namespace quorvel::gamecfg {
namespace {

bool section_matches(std::string_view wanted, std::string_view current) {
  // "*" also accepts lines before the first header, where the current section is empty. A key
  // without a slash has an empty section and so does not match lines under a named one.
  return wanted == "*" || equals_ignore_ascii_case(wanted, current);
}

std::optional<std::string> read_ini(std::string_view text, std::string_view key) {
  const IniKey wanted = split_ini_key(key);
  std::string_view section;
  for (std::string_view line : split_config_lines(text).lines) {
    // Headers are tested first because one such as "[a=b]" would otherwise pass for a name and
    // value.
    if (const auto header = section_header(line)) {
      section = *header;
      continue;
    }
    if (!section_matches(wanted.section, section)) continue;
    const auto name = name_before_equals(line);
    if (!name || !equals_ignore_ascii_case(*name, wanted.name)) continue;
    // Cuts at the first "=", so later ones belong to the value: `Mode="a=b"` reads as a=b.
    return std::string(unquote(line.substr(line.find('=') + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> read_quoted_pairs(std::string_view text, std::string_view key) {
  for (std::string_view line : split_config_lines(text).lines) {
    auto tokens = quoted_token_spans(line);
    // Lines with a single token, such as a block's name, hold no value and are passed over. The
    // token's text already has its escapes removed.
    if (tokens.size() >= 2 && equals_ignore_ascii_case(tokens[0].text, key)) return std::move(tokens[1].text);
  }
  return std::nullopt;
}

std::optional<std::string> read_colon_pairs(std::string_view text, std::string_view key) {
  for (std::string_view line : split_config_lines(text).lines) {
    const std::size_t colon = line.find(':');
    // Unlike the Ini and quoted readers, this one compares the key with its case. Only the first
    // colon separates, so "a:b:c" gives "b:c" for the key "a".
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != key) continue;
    return std::string(trim(line.substr(colon + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> range_text(std::string_view text, const std::optional<TextRange>& range) {
  if (!range) return std::nullopt;
  return std::string(text.substr(range->start, range->length));
}

std::optional<std::string> read_at_indexed(std::string_view text, std::string_view key) {
  for (std::string_view line : split_config_lines(text).lines) {
    if (const auto range = parse_assignment_line(line, key)) {
      return std::string(trim(line.substr(range->start, range->length)));
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_dotted(std::string_view text, std::string_view key) {
  for (std::string_view line : split_config_lines(text).lines) {
    const auto name = name_before_equals(line);
    // The profile's key goes first because only the pattern side may hold "*" parts.
    if (!name || !dotted_equal(key, *name)) continue;
    return std::string(unquote(line.substr(line.find('=') + 1)));
  }
  return std::nullopt;
}

// "false" 0, "true" 1, else the whole text as a decimal number.
std::optional<double> to_number(std::string_view text) {
  // Lower case is enough here because config_values_equal lowers both texts before the call.
  if (text == "false") return 0.0;
  if (text == "true") return 1.0;
  // from_chars takes a minus sign but no plus, so the plus is removed first; a second sign is
  // refused, or "+-5" would read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "60fps" and an empty text are not numbers.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> read_config_value(std::string_view text, ConfigFormat format, std::string_view key) {
  switch (format) {
    case ConfigFormat::Ini:
      return read_ini(text, key);
    case ConfigFormat::QuotedPairs:
      return read_quoted_pairs(text, key);
    case ConfigFormat::ColonPairs:
      return read_colon_pairs(text, key);
    case ConfigFormat::XmlValueAttribute:
      return range_text(text, find_value_attribute(text, key));
    case ConfigFormat::XmlNamedElement:
      return range_text(text, find_named_value(text, key));
    case ConfigFormat::AtIndexedLines:
      return read_at_indexed(text, key);
    case ConfigFormat::DottedKeys:
      return read_dotted(text, key);
  }
  return std::nullopt;
}

bool setting_applies(std::string_view text, ConfigFormat format, const ProfileSetting& setting) {
  if (read_config_value(text, format, setting.key)) return true;
  if (format != ConfigFormat::Ini || !setting.add_if_missing) return false;
  const IniKey key = split_ini_key(setting.key);
  if (key.section.empty()) return true;
  for (std::string_view line : split_config_lines(text).lines) {
    const auto header = section_header(line);
    if (header && equals_ignore_ascii_case(*header, key.section)) return true;
  }
  return false;
}

bool config_values_equal(const std::optional<std::string>& current, std::string_view wanted) {
  if (!current) return false;
  const std::string a = ascii_lower(unquote(*current));
  const std::string b = ascii_lower(unquote(wanted));
  if (a == b) return true;
  const auto x = to_number(a);
  const auto y = to_number(b);
  // Numbers are tried only after the texts differ, which makes "60" equal to "60.0" and "true"
  // equal to "1".
  return x && y && std::fabs(*x - *y) < 1e-6;
}

std::optional<std::string> read_fps_cap_value(std::string_view text, std::string_view name) {
  std::string_view section;
  for (std::string_view line : split_config_lines(text).lines) {
    if (const auto header = section_header(line)) {
      section = *header;
      continue;
    }
    const auto key = name_before_equals(line);
    if (!key || !equals_ignore_ascii_case(*key, name) || section.empty()) continue;
    // Both parts keep the file's spelling, and the slash between them is the one split_ini_key
    // cuts at when the result is used as a key.
    return std::string(section) + "/" + std::string(*key);
  }
  return std::nullopt;
}

}  // namespace quorvel::gamecfg
