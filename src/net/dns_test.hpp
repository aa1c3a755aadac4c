#pragma once

// The DNS timing test: how fast the resolver the PC uses now answers, against three public
// resolvers. Each resolver is asked the same ten names twice over UDP (a warm-up pass, then
// the measured one) on a worker thread of its own; all run at the same time.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "net/adapters.hpp"
#include "net/endpoints.hpp"
#include "platform/machine.hpp"

namespace quorvel {

// One resolver to test; not sent to the interface.
struct DnsCandidate {
  std::string id;     // "current", "cloudflare", "google" or "quad9"
  std::string label;  // pt-BR
  platform::Ipv4 address{};
};

// One resolver's timing. JSON keys in field order.
struct DnsResult {
  std::string id;
  std::string label;
  std::string server;            // dotted decimal
  std::optional<double> median;  // milliseconds; none when no measured query succeeded
  std::uint32_t failures = 0;    // measured queries that did not succeed

  bool operator==(const DnsResult&) const = default;
};

[[nodiscard]] Json to_json(const DnsResult& result);

// How a test asks. The defaults are the command's.
struct DnsTestOptions {
  std::uint16_t port = 53;
  std::chrono::milliseconds timeout{1500};  // the wait for each query's answer
  std::array<std::string_view, 10> names = kDnsTestNames;
};

// Query ids: 0x4600 + i in the warm-up pass, 0x4640 + i in the measured one.
inline constexpr std::uint16_t kDnsWarmupId = 0x4600;
inline constexpr std::uint16_t kDnsMeasuredId = 0x4640;

// Times one resolver. A query succeeds when its answer (dns_message.hpp) comes within the
// time-out with code 0 (no error) or 3 (no such name); every other code, a send or receive
// error and the time-out are failures. A resolver that cannot be reached at all answers no
// median and a failure per name. Never fails.
[[nodiscard]] DnsResult dns_timing_test(platform::Machine& machine, const DnsCandidate& candidate,
                                        const DnsTestOptions& options = {});

// The resolvers of the command, in order: the connection's first IPv4 DNS server as
// "current" (labelled "Atual (do roteador)" in a private range, else "Atual"), then
// Cloudflare, Google and Quad9, each left out when an earlier candidate has its address.
[[nodiscard]] std::vector<DnsCandidate> dns_candidates(const ConnectionInfo& connection);

// net_dns_test: the active connection probed afresh, every candidate timed on its own
// thread, the results in candidate order (a worker that failed unexpectedly has no row).
[[nodiscard]] std::vector<DnsResult> net_dns_test(platform::Machine& machine, const DnsTestOptions& options = {});

}  // namespace quorvel
