// The DNS timing test's reading of a datagram against the query it sent: any datagram is an
// answer code or none, never a failure; an answer always carries the query's id; and the
// query's own answer (the query with the response bit and a code set) is always recognised.
//
// Input: the query id (two bytes), the name asked (ended by a NUL byte), then the datagram.

#include "fuzz_input.hpp"
#include "net/dns_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput input(data, size);
  const auto id = static_cast<std::uint16_t>(input.byte() << 8 | input.byte());
  const std::string_view name = input.text();
  const std::string_view rest = input.rest();
  const std::span<const std::uint8_t> datagram(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

  const auto query = build_dns_query(id, name);
  if (!query) {
    // Any bytes as the query too.
    (void)dns_answer_code(datagram, datagram);
    return 0;
  }
  if (const auto code = dns_answer_code(datagram, *query)) {
    require(datagram.size() >= 12 && datagram[0] == (id >> 8) && datagram[1] == (id & 0xFF),
            "an answer carries the query's id");
    require(*code == (datagram[3] & 0x0F), "the code is the low four bits of byte 3");
  }
  std::vector<std::uint8_t> answer = *query;
  answer[2] |= 0x80;                                      // a response
  answer[3] = static_cast<std::uint8_t>(rest.empty() ? kDnsNameError : rest[0] & 0x0F);
  answer.insert(answer.end(), datagram.begin(), datagram.end());  // answer records after the question
  const auto code = dns_answer_code(answer, *query);
  require(code.has_value() && *code == (answer[3] & 0x0F), "the query's own answer is recognised");
  return 0;
}
