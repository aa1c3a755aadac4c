#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Two lower-case hexadecimal digits per byte, no separators.
[[nodiscard]] std::string hex_encode(std::string_view bytes);

// Digits of either case; none for an odd length or any pair that is not two hex digits.
[[nodiscard]] std::optional<std::string> hex_decode(std::string_view text);

}  // namespace quorvel
