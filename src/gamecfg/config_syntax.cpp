/*
 * Holds the small scanners that the format code is built from: splitting text into lines,
 * recognising headers, names and quoted tokens, and locating XML values. They mostly return views
 * or offsets into the caller's text instead of copies, so a value can be located in place, and
 * that text must outlive the views. Absence is reported by an empty optional or an empty list.
 */
#include "gamecfg/config_syntax.hpp"

#include "common/text.hpp"

namespace quorvel::gamecfg {

ConfigLines split_config_lines(std::string_view text) {
  ConfigLines result;
  // The mark is kept apart from the lines; left on the first one, it would keep a "[Section]"
  // there from being recognised as a header.
  if (text.starts_with(kUtf8Bom)) {
    result.bom = text.substr(0, kUtf8Bom.size());
    text.remove_prefix(kUtf8Bom.size());
  }
  result.lines = split_lines(text);
  return result;
}

std::string_view unquote(std::string_view text) {
  // Blanks are trimmed only outside the quotes, so `" a "` keeps its inner spaces. Repeated quotes
  // at either end all go.
  text = trim(text);
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

std::optional<std::string_view> section_header(std::string_view line) {
  const std::string_view t = trim(line);
  // Text behind the bracket, as in "[Video] ; note", means the line is not a header.
  if (t.empty() || !t.starts_with('[') || !t.ends_with(']')) return std::nullopt;
  return t.substr(1, t.size() - 2);
}

IniKey split_ini_key(std::string_view key) {
  // The last slash separates, since a section name may contain slashes itself: "/Script/Game/Cap"
  // has the section "/Script/Game" and the name "Cap".
  const std::size_t slash = key.rfind('/');
  if (slash == std::string_view::npos) return {{}, key};
  return {key.substr(0, slash), key.substr(slash + 1)};
}

std::optional<std::string_view> name_before_equals(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim(line.substr(0, eq));
}

std::vector<QuotedToken> quoted_token_spans(std::string_view line) {
  std::vector<QuotedToken> tokens;
  bool inside = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!inside) {
      if (c == '"') {
        inside = true;
        // The token starts behind its quote and provisionally runs to the end of the line,
        // unclosed; a closing quote corrects both fields.
        tokens.push_back(QuotedToken{i + 1, line.size(), false, {}});
      }
      continue;
    }
    if (c == '\\') {
      // The character after a backslash is taken as it stands, so an escaped quote does not close
      // the token and `\n` yields "n". Offsets count the raw line, so a token's text can be
      // shorter than its span.
      if (i + 1 < line.size()) tokens.back().text += line[++i];
    } else if (c == '"') {
      inside = false;
      tokens.back().end = i;
      tokens.back().closed = true;
    } else {
      tokens.back().text += c;
    }
  }
  return tokens;
}

std::string escape_quoted_token(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::size_t> find_xml_element(std::string_view text, std::string_view key) {
  const std::string needle = "<" + std::string(key);
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t next = at + needle.size();
    if (next < text.size()) {
      const char c = text[next];
      // The key must end here, or a search for "Shadow" would stop at "<ShadowQuality". A longer
      // name is skipped and the search goes on one character later.
      if (c == '\t' || c == ' ' || c == '/' || c == '>') return at;
    }
    from = at + 1;
  }
}

std::optional<TextRange> find_named_value(std::string_view text, std::string_view key) {
  // The closing ">" is part of the needle, so the name has to be the last attribute of its tag,
  // written with exactly this spacing and case.
  const std::string attribute = "name=\"" + std::string(key) + "\">";
  const std::size_t at = text.find(attribute);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + attribute.size();
  const std::size_t end = text.find("</", start);
  if (end == std::string_view::npos) return std::nullopt;
  return TextRange{start, end - start};
}

std::optional<TextRange> find_value_attribute(std::string_view text, std::string_view key) {
  const auto element = find_xml_element(text, key);
  if (!element) return std::nullopt;
  const std::size_t tag_end = text.find('>', *element);
  if (tag_end == std::string_view::npos) return std::nullopt;
  // Cutting the text at the tag's end keeps a value attribute of a later element from being found.
  // The cut keeps the beginning, so offsets still count from the start of the whole text.
  const std::string_view tag = text.substr(0, tag_end);
  constexpr std::string_view kAttribute = "value=\"";
  const std::size_t attribute = tag.find(kAttribute, *element);
  if (attribute == std::string_view::npos) return std::nullopt;
  const std::size_t start = attribute + kAttribute.size();
  const std::size_t end = tag.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return TextRange{start, end - start};
}

std::optional<TextRange> parse_assignment_line(std::string_view line, std::string_view key) {
  if (key.find('@') == std::string_view::npos) return std::nullopt;
  // The semicolon ends the index, so the key "A@1" does not match a line that starts with "A@12;".
  const std::string prefix = std::string(key) + ";";
  if (!line.starts_with(prefix)) return std::nullopt;
  constexpr std::string_view kAssign = " = ";
  const std::size_t assign = line.find(kAssign);
  if (assign == std::string_view::npos) return std::nullopt;
  const std::size_t start = assign + kAssign.size();
  // In "A@3;x = 1 // note" the value starts at 8 and the comment's blank is at 9, giving the
  // one-character range "1". Without a comment the value runs to the end of the line.
  std::size_t end = line.find(" //", start);
  if (end == std::string_view::npos) end = line.size();
  return TextRange{start, end - start};
}

namespace {

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Empty parts are kept, so "a..b" has three parts and an empty text has one; dotted_equal
    // relies on this when it compares counts.
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

bool dotted_equal(std::string_view pattern, std::string_view candidate) {
  const auto wanted = split_dots(pattern);
  const auto parts = split_dots(candidate);
  if (wanted.size() != parts.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] == "*") {
      // "a.*.c" matches "a.x.c" but neither "a..c", whose middle part is empty, nor "a.x.y.c",
      // which has four parts.
      if (parts[i].empty()) return false;
    } else if (!equals_ignore_ascii_case(wanted[i], parts[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace quorvel::gamecfg
