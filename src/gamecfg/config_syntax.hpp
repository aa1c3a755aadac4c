#pragma once

// The pieces of the seven configuration syntaxes that the reader and the editor share, so that
// the editor always changes exactly what the reader reads.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::gamecfg {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A text cut into lines: at each "\n", a "\r" at the end of a piece removed, no empty line after
// a final "\n". A UTF-8 byte-order mark at the very start is set apart in `bom`: it belongs to
// the file, not to its first line, so a first line "[Section]" is still a section header.
struct ConfigLines {
  std::string_view bom;
  std::vector<std::string_view> lines;
};
[[nodiscard]] ConfigLines split_config_lines(std::string_view text);

// Trimmed, then every leading and trailing double quote removed.
[[nodiscard]] std::string_view unquote(std::string_view text);

// The name between the brackets of a section header line ("[Name]", after trimming).
[[nodiscard]] std::optional<std::string_view> section_header(std::string_view line);

// An Ini key split at its last "/": the section ("*" is any section, empty for the lines before
// the first header) and the name.
struct IniKey {
  std::string_view section;
  std::string_view name;
};
[[nodiscard]] IniKey split_ini_key(std::string_view key);

// The trimmed text before the first "=" of a line, or none when the line has no "=".
[[nodiscard]] std::optional<std::string_view> name_before_equals(std::string_view line);

// One double-quoted token of a line: its raw text runs from `start` (just after the opening
// quote) to `end` (the closing quote, or the line's end when the token is unterminated);
// `text` is what it holds, a backslash taking the next character as it is (a backslash at the
// line's end is dropped).
struct QuotedToken {
  std::size_t start;
  std::size_t end;
  bool closed;
  std::string text;
};
[[nodiscard]] std::vector<QuotedToken> quoted_token_spans(std::string_view line);

// A token's raw text for `text`: backslashes and double quotes escaped, so that the token
// reads back as `text`.
[[nodiscard]] std::string escape_quoted_token(std::string_view text);

// The position of "<" of the first element named `key` (the name followed by a tab, a blank,
// "/" or ">").
[[nodiscard]] std::optional<std::size_t> find_xml_element(std::string_view text, std::string_view key);

// The value of an element whose name attribute is the key: from after `name="KEY">` to the
// first "</".
struct TextRange {
  std::size_t start;
  std::size_t length;
};
[[nodiscard]] std::optional<TextRange> find_named_value(std::string_view text, std::string_view key);

// The value attribute of the element `key`: the range between the quotes after the first
// `value="` inside the element's tag, both quotes inside the tag. The reader and the editor
// share it: an editor that looked for the closing quote past the tag's end would replace the
// rest of the tag and whatever follows it, up to some other element's quote.
[[nodiscard]] std::optional<TextRange> find_value_attribute(std::string_view text, std::string_view key);

// The value of a "Name@Index;... = value // comment" line for the key "Name@Index": from after
// the first " = " to the first " //" after it or the line end.
[[nodiscard]] std::optional<TextRange> parse_assignment_line(std::string_view line, std::string_view key);

// Dotted keys with the same number of parts, a "*" pattern part matching any non-empty part and
// the others equal without regard to ASCII case.
[[nodiscard]] bool dotted_equal(std::string_view pattern, std::string_view candidate);

}  // namespace quorvel::gamecfg
