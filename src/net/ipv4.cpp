/*
 * Converts IPv4 addresses between four bytes and dotted text, and parses only the exact form that
 * format_ipv4 writes.
 */
#include "net/ipv4.hpp"

namespace quorvel {

std::optional<platform::Ipv4> parse_ipv4(std::string_view text) {
  platform::Ipv4 out{};
  std::size_t pos = 0;
  for (std::size_t part = 0; part < out.size(); ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    unsigned value = 0;
    // Three digits at most, so `value` cannot overflow; in "1234" the 4 is left over and fails the
    // next check for a dot or the end.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    // "0" passes, while "01", "256" and an empty part are refused.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    out[part] = static_cast<std::uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

std::string format_ipv4(const platform::Ipv4& address) {
  std::string out;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i > 0) out.push_back('.');
    out += std::to_string(address[i]);
  }
  return out;
}

bool is_private_ipv4(const platform::Ipv4& a) {
  // The mask keeps the high four bits, so 172.16 to 172.31 match and 172.32 does not.
  return a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168);
}

}  // namespace quorvel
