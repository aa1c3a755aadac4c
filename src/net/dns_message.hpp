#pragma once

// The DNS messages of the timing test (RFC 1035, over UDP): the query the program writes, and
// how it recognises the answer to it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvel {

inline constexpr std::uint8_t kDnsNoError = 0;
inline constexpr std::uint8_t kDnsServerFailure = 2;
inline constexpr std::uint8_t kDnsNameError = 3;

// A standard query with recursion desired and one question of type A, class IN: the 12-byte
// header (big-endian id, flags 0x0100, one question, no other records) and the name as
// length-prefixed labels ending in a zero byte. None for a name that cannot be written (an
// empty label, a label over 63 bytes, a name over 253 bytes).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> build_dns_query(std::uint16_t id, std::string_view name);

// The response code (the low four bits of byte 3) of a datagram when it answers `query`: a
// response (QR set) with the query's id and opcode, and one question equal to the query's
// (the name compared ignoring ASCII case). None for anything else: a stale answer to another
// query, an echo of the query itself, a short or malformed datagram.
[[nodiscard]] std::optional<std::uint8_t> dns_answer_code(std::span<const std::uint8_t> datagram,
                                                          std::span<const std::uint8_t> query);

}  // namespace quorvel
