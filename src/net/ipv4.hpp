#pragma once

// IPv4 addresses as the network tools read and write them.

#include <optional>
#include <string>
#include <string_view>

#include "platform/net.hpp"

namespace quorvel {

// Four decimal numbers 0 to 255 separated by dots, without leading zeros and nothing else
// ("192.168.0.1"); none for any other text.
[[nodiscard]] std::optional<platform::Ipv4> parse_ipv4(std::string_view text);

// Dotted decimal form.
[[nodiscard]] std::string format_ipv4(const platform::Ipv4& address);

// Inside 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16, the ranges a home network uses.
[[nodiscard]] bool is_private_ipv4(const platform::Ipv4& address);

}  // namespace quorvel
