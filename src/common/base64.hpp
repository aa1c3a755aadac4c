#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Standard Base64 (letters, digits, "+" and "/"), padded with "=", no line breaks.
[[nodiscard]] std::string base64_encode(std::string_view bytes);

// The inverse; none for any character outside the alphabet, a wrong length or bad padding.
[[nodiscard]] std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quorvel
