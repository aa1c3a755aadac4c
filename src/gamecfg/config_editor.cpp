#include "gamecfg/config_editor.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/text.hpp"
#include "gamecfg/config_syntax.hpp"

namespace quorvel::gamecfg {
namespace {

// The file as editable lines, with the one line ending it will be written back with.
struct EditLines {
  std::string bom;
  std::vector<std::string> lines;
  std::string_view eol;
};

EditLines to_lines(std::string_view text) {
  const ConfigLines split = split_config_lines(text);
  EditLines result{std::string(split.bom), {}, text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n"};
  result.lines.assign(split.lines.begin(), split.lines.end());
  return result;
}

// Every line followed by the line ending; a text without lines still gets one line ending.
std::string join(const EditLines& edit) {
  std::string out = edit.bom;
  for (const std::string& line : edit.lines) {
    out += line;
    out += edit.eol;
  }
  if (edit.lines.empty()) out += edit.eol;
  return out;
}

bool is_blank(std::string_view line) { return trim(line).empty(); }

std::string quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

// Just after the last non-blank line before `end` (the top when all of them are blank).
std::size_t after_last_non_blank(const std::vector<std::string>& lines, std::size_t end) {
  while (end > 0 && is_blank(lines[end - 1])) --end;
  return end;
}

std::optional<std::size_t> find_header(const std::vector<std::string>& lines, std::size_t from,
                                       std::optional<std::string_view> name = std::nullopt) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    const auto header = section_header(lines[i]);
    if (header && (!name || equals_ignore_ascii_case(*header, *name))) return i;
  }
  return std::nullopt;
}

// Up to and including the first "=", the white space right after it, then the new value; what
// followed the old value (a comment, say) goes. The value keeps the old value's double quotes.
std::string rewrite_ini_line(std::string_view line, std::string_view value) {
  const std::size_t eq = line.find('=');
  const std::string_view rest = line.substr(eq + 1);
  const std::string_view blanks = rest.substr(0, rest.size() - trim_start(rest).size());
  const std::string_view old = trim(rest);
  const bool keep_quotes = old.size() >= 2 && old.starts_with('"') && old.ends_with('"') && !value.starts_with('"');
  std::string out(line.substr(0, eq + 1));
  out += blanks;
  out += keep_quotes ? quoted(value) : std::string(value);
  return out;
}

std::string edit_ini(std::string_view text, std::string_view key, std::string_view value) {
  const IniKey wanted = split_ini_key(key);
  EditLines edit = to_lines(text);
  std::vector<std::string>& lines = edit.lines;

  std::string_view section;
  std::optional<std::size_t> sample;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto header = section_header(lines[i])) {
      section = *header;
      continue;
    }
    if (wanted.section != "*" && !equals_ignore_ascii_case(wanted.section, section)) continue;
    const auto name = name_before_equals(lines[i]);
    if (!name) continue;
    if (equals_ignore_ascii_case(*name, wanted.name)) {
      lines[i] = rewrite_ini_line(lines[i], value);
      return join(edit);
    }
    sample = i;
  }

  if (wanted.section == "*") return std::string(text);

  // The new line follows the style of the section's other keys.
  std::string line(wanted.name);
  if (sample && lines[*sample].find(" = ") != std::string::npos) {
    line += " = ";
    line += trim_end(lines[*sample]).ends_with('"') ? quoted(value) : std::string(value);
  } else {
    line += "=";
    line += value;
  }

  std::size_t at = 0;
  if (wanted.section.empty()) {
    // The lines before the first header are the section of keys without one.
    const auto first_header = find_header(lines, 0);
    at = after_last_non_blank(lines, first_header.value_or(lines.size()));
  } else if (const auto own = find_header(lines, 0, wanted.section)) {
    const auto next = find_header(lines, *own + 1);
    at = after_last_non_blank(lines, next.value_or(lines.size()));
  } else {
    if (!lines.empty() && !is_blank(lines.back())) lines.emplace_back();
    lines.push_back("[" + std::string(wanted.section) + "]");
    at = lines.size();
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  return join(edit);
}

// The value's token is found as the reader finds it (escapes, an unterminated token), and its
// whole raw text is replaced by the escaped value, so the key reads back as exactly the value.
std::string edit_quoted_pairs(std::string_view text, std::string_view key, std::string_view value) {
  EditLines edit = to_lines(text);
  std::vector<std::string>& lines = edit.lines;
  std::optional<std::string_view> indent;
  const std::string escaped = escape_quoted_token(value);
  for (std::string& line : lines) {
    const auto tokens = quoted_token_spans(line);
    if (tokens.size() < 2) continue;
    if (!indent) indent = std::string_view(line).substr(0, line.size() - trim_start(line).size());
    if (!equals_ignore_ascii_case(tokens[0].text, key)) continue;
    const QuotedToken& old = tokens[1];
    line.replace(old.start, old.end - old.start, old.closed ? escaped : escaped + "\"");
    return join(edit);
  }

  std::string line = std::string(indent.value_or("\t")) + quoted(escape_quoted_token(key)) + "\t\t" + quoted(escaped);
  const auto closing = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return trim(l) == "}"; });
  if (closing == lines.rend()) {
    lines.push_back(std::move(line));
  } else {
    lines.insert(std::prev(closing.base()), std::move(line));
  }
  return join(edit);
}

// "key:value", the key as written (blanks before the ":" kept), whatever followed the ":" replaced.
std::optional<std::string> rewrite_colon_line(std::string_view line, std::string_view key, std::string_view value) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || trim(line.substr(0, colon)) != key) return std::nullopt;
  return std::string(line.substr(0, colon)) + ":" + std::string(value);
}

std::string edit_colon_pairs(std::string_view text, std::string_view key, std::string_view value) {
  EditLines edit = to_lines(text);
  bool matched = false;
  for (std::string& line : edit.lines) {
    if (auto rewritten = rewrite_colon_line(line, key, value)) {
      line = std::move(*rewritten);
      matched = true;
    }
  }
  if (!matched) edit.lines.push_back(std::string(key) + ":" + std::string(value));
  return join(edit);
}

std::string edit_at_indexed(std::string_view text, std::string_view key, std::string_view value) {
  EditLines edit = to_lines(text);
  for (std::string& line : edit.lines) {
    if (const auto range = parse_assignment_line(line, key)) line.replace(range->start, range->length, value);
  }
  return join(edit);
}

// "dotted.key=value", the text before "=" as written; blanks after "=" go; double quotes when the
// old value had them.
std::optional<std::string> rewrite_equals_line(std::string_view line, std::string_view key, std::string_view value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos || !dotted_equal(key, trim(line.substr(0, eq)))) return std::nullopt;
  const bool was_quoted = trim(line.substr(eq + 1)).starts_with('"');
  return std::string(line.substr(0, eq)) + "=" + (was_quoted ? quoted(value) : std::string(value));
}

std::string edit_dotted(std::string_view text, std::string_view key, std::string_view value) {
  EditLines edit = to_lines(text);
  for (std::string& line : edit.lines) {
    if (auto rewritten = rewrite_equals_line(line, key, value)) line = std::move(*rewritten);
  }
  return join(edit);
}

std::string replace_range(std::string_view text, const std::optional<TextRange>& range, std::string_view value) {
  std::string out(text);
  if (range) out.replace(range->start, range->length, value);
  return out;
}

}  // namespace

std::string edit_config_text(std::string_view text, ConfigFormat format, std::string_view key, std::string_view value) {
  switch (format) {
    case ConfigFormat::Ini:
      return edit_ini(text, key, value);
    case ConfigFormat::QuotedPairs:
      return edit_quoted_pairs(text, key, value);
    case ConfigFormat::ColonPairs:
      return edit_colon_pairs(text, key, value);
    case ConfigFormat::XmlValueAttribute:
      return replace_range(text, find_value_attribute(text, key), value);
    case ConfigFormat::XmlNamedElement:
      return replace_range(text, find_named_value(text, key), value);
    case ConfigFormat::AtIndexedLines:
      return edit_at_indexed(text, key, value);
    case ConfigFormat::DottedKeys:
      return edit_dotted(text, key, value);
  }
  return std::string(text);
}

}  // namespace quorvel::gamecfg
