#pragma once

// Conversions between UTF-8, UTF-16 and code points. The strict forms answer none on any
// ill-formed input; the lossy forms replace each ill-formed part with U+FFFD the way the
// Unicode standard recommends (one replacement per maximal ill-formed subpart), so text from
// tools and files reads the same as on the PC that wrote it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Bytes as UTF-8 text, each ill-formed subpart replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

[[nodiscard]] std::optional<std::u16string> utf8_to_utf16(std::string_view text);
[[nodiscard]] std::u16string utf8_to_utf16_lossy(std::string_view text);

// UTF-16 to UTF-8; the strict form answers none for an unpaired surrogate.
[[nodiscard]] std::optional<std::string> utf16_to_utf8(std::u16string_view units);
[[nodiscard]] std::string utf16_to_utf8_lossy(std::u16string_view units);

// UTF-16 little-endian bytes (an odd last byte ignored) to UTF-8, unpaired surrogates replaced.
[[nodiscard]] std::string utf16le_bytes_to_utf8_lossy(std::string_view bytes);
// UTF-8 text to UTF-16 little-endian bytes (ill-formed input replaced), without a terminator.
[[nodiscard]] std::string utf8_to_utf16le_bytes(std::string_view text);

[[nodiscard]] std::optional<std::u32string> utf8_to_utf32(std::string_view text);
[[nodiscard]] std::u32string utf8_to_utf32_lossy(std::string_view text);
[[nodiscard]] std::string utf32_to_utf8(std::u32string_view code_points);

void append_utf8(std::string& out, char32_t code_point);

// Decodes the code point at `pos` of well-formed or ill-formed UTF-8. Answers the code point
// (U+FFFD for an ill-formed subpart) and advances `pos` past what it consumed.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Number of code points in lossy-decoded text.
[[nodiscard]] std::size_t count_code_points(std::string_view text);

// The last `count` code points of the text (the whole text when it has fewer).
[[nodiscard]] std::string last_code_points(std::string_view text, std::size_t count);

}  // namespace quorvel
