#pragma once

// Text helpers on UTF-8: full Unicode case mapping, Unicode white space, and the ASCII-only
// comparisons that Windows itself uses for many names.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Full Unicode case mapping (one code point may become several, "İ" lower-cases to "i̇", "ß"
// upper-cases to "SS"); a capital sigma at the end of a word becomes "ς". Bytes that are not
// well-formed UTF-8 are kept as they are.
[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] std::string to_upper(std::string_view text);

// The Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// Without leading and/or trailing Unicode white space.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

// The pieces between runs of Unicode white space; empty pieces are not words.
[[nodiscard]] std::vector<std::string_view> split_words(std::string_view text);

// The lines of a text: cut at each "\n", a "\r" ending a piece removed, and no empty line
// after a final "\n".
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);

// ASCII-only case helpers: other bytes are left alone and compared as they are.
[[nodiscard]] constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
[[nodiscard]] constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
[[nodiscard]] std::string ascii_lower(std::string_view text);
[[nodiscard]] std::string ascii_upper(std::string_view text);
[[nodiscard]] bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
[[nodiscard]] bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);
[[nodiscard]] bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix);

}  // namespace quorvel
