/*
 * Turns an adapter name into a generation number: it upper-cases the name, cuts out the text after
 * a product keyword and lets the length of the digit run there decide how many leading digits
 * count.
 */
#include "hardware/gpu_series.hpp"

#include <string>

#include "common/text.hpp"

namespace quorvel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text after the first `keyword`, up to its next occurrence or the end.
std::string_view after_first(std::string_view text, std::string_view keyword) {
  const std::size_t at = text.find(keyword);
  if (at == std::string_view::npos) return {};
  std::string_view rest = text.substr(at + keyword.size());
  return rest.substr(0, rest.find(keyword));
}

std::string_view leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  return text.substr(0, n);
}

// Has no overflow check of its own; the callers pass one or two digits.
std::uint32_t number(std::string_view digits) {
  std::uint32_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  return n;
}

}  // namespace

std::optional<std::uint32_t> nvidia_series(std::string_view name) {
  const std::string upper = to_upper(name);
  const std::string_view text(upper);
  for (std::string_view keyword : {std::string_view("GTX"), std::string_view("RTX"), std::string_view("GT ")}) {
    if (text.find(keyword) == std::string_view::npos) continue;
    // The trim accepts both "GTX 1080" and "GTX1080"; a letter in front of the digits, as in "RTX
    // A2000", leaves none to read and so no series.
    const std::string_view digits = leading_digits(trim_start(after_first(text, keyword)));
    if (digits.size() == 3) return number(digits.substr(0, 1));
    if (digits.size() == 4) return number(digits.substr(0, 2));
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> radeon_series(std::string_view name) {
  const std::string upper = to_upper(name);
  const std::string_view text(upper);
  if (text.find("RX ") == std::string_view::npos) return std::nullopt;
  // Nothing is trimmed here, so the digits must follow the single space: "RX 7900 XTX" gives 7.
  const std::string_view digits = leading_digits(after_first(text, "RX "));
  if (digits.size() != 4) return std::nullopt;
  return number(digits.substr(0, 1));
}

}  // namespace quorvel
