/*
 * Writes a one-question DNS query as bytes and decides whether a received datagram answers it.
 * dns_answer_code takes the bytes build_dns_query produced and compares id, opcode and question
 * before it yields a response code. Both depend on the same layout: big-endian 16-bit fields and a
 * question that starts right after the header.
 */
#include "net/dns_message.hpp"

#include "common/text.hpp"

namespace quorvel {

namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 253;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// Does no bounds check: the caller must know that `at + 1` lies inside the message.
std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// The end of the uncompressed question that begins at the header's end; none when it runs
// past the message or uses a compression pointer.
std::optional<std::size_t> question_end(std::span<const std::uint8_t> message) {
  std::size_t pos = kHeaderBytes;
  while (true) {
    if (pos >= message.size()) return std::nullopt;
    const std::size_t len = message[pos];
    if (len == 0) break;
    if (len > kMaxLabel) return std::nullopt;  // a pointer, or a label type nobody uses
    // Steps over the length byte and its label. For "a.bc" pos goes 12, 14, 17, where the zero
    // byte stops the loop, and the end returned is 22.
    pos += 1 + len;
  }
  pos += 1 + 4;  // the final zero, type and class
  if (pos > message.size()) return std::nullopt;
  return pos;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> build_dns_query(std::uint16_t id, std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(64);
  put16(out, id);
  put16(out, 0x0100);  // standard query, recursion desired
  put16(out, 1);       // one question
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Leading, doubled and trailing dots all give an empty label, so "example.com." is refused.
    // After a trailing dot `start` equals the name's size, which substr accepts.
    if (label.empty() || label.size() > kMaxLabel) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  out.push_back(0);
  put16(out, 1);  // type A
  put16(out, 1);  // class IN
  return out;
}

std::optional<std::uint8_t> dns_answer_code(std::span<const std::uint8_t> datagram,
                                            std::span<const std::uint8_t> query) {
  if (datagram.size() < kHeaderBytes || query.size() < kHeaderBytes) return std::nullopt;
  if (get16(datagram, 0) != get16(query, 0)) return std::nullopt;
  const bool response = (datagram[2] & 0x80) != 0;
  const auto opcode = [](std::span<const std::uint8_t> m) { return (m[2] >> 3) & 0x0F; };
  if (!response || opcode(datagram) != opcode(query)) return std::nullopt;
  if (get16(datagram, 4) != 1) return std::nullopt;
  const auto asked = question_end(query);
  const auto answered = question_end(datagram);
  // Equal ends let the loop below index both messages with one counter without running past
  // either.
  if (!asked || !answered || *asked != *answered) return std::nullopt;
  // The last four bytes, type and class, must match exactly. Length bytes before them also pass
  // through ascii_lower, but at most 63 they lie below 'A' (65) and stay unchanged.
  const std::size_t name_end = *asked - 4;
  for (std::size_t i = kHeaderBytes; i < *asked; ++i) {
    const bool same = i < name_end
                          ? ascii_lower(static_cast<char>(datagram[i])) == ascii_lower(static_cast<char>(query[i]))
                          : datagram[i] == query[i];
    if (!same) return std::nullopt;
  }
  return static_cast<std::uint8_t>(datagram[3] & 0x0F);
}

}  // namespace quorvel
