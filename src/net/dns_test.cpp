/*
 * Times DNS resolvers by sending them queries over UDP and reducing the answer times to a median
 * and a failure count. net_dns_test derives the candidates from the active connection and hands
 * each to a worker, which runs dns_timing_test with a socket of its own. There every name goes
 * through `ask` twice, one query at a time, and just the second pass is counted. The query ids tie
 * the passes together: they keep a late answer from being credited to a later query.
 */
#include "net/dns_test.hpp"

#include <algorithm>

#include "net/dns_message.hpp"
#include "net/dns_switch.hpp"
#include "net/ipv4.hpp"
#include "net/statistics.hpp"
#include "net/workers.hpp"

namespace quorvel {

namespace {

using Millis = std::chrono::duration<double, std::milli>;

constexpr std::size_t kReceiveBytes = 1500;

// One query: its answer time in milliseconds on success, none on failure. The wait ends at
// the query's own deadline however many other datagrams arrive meanwhile.
std::optional<double> ask(platform::UdpSocket& socket, platform::Clock& clock, std::uint16_t id, std::string_view name,
                          std::chrono::milliseconds timeout) {
  // Built before the clock starts, so the time measured covers sending and waiting only.
  const auto query = build_dns_query(id, name);
  if (!query) return std::nullopt;
  const auto start = clock.steady_now();
  if (!socket.send(*query)) return std::nullopt;
  const auto deadline = start + timeout;
  std::vector<std::uint8_t> buffer(kReceiveBytes);
  while (true) {
    // Recomputed on each turn, so unrelated datagrams use up the wait instead of renewing it.
    // Rounding up turns 0.4 ms left into 1 ms; rounding down would give 0 and end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.steady_now());
    if (left.count() <= 0) return std::nullopt;
    if (!socket.set_receive_timeout(left)) return std::nullopt;
    std::fill(buffer.begin(), buffer.end(), 0);
    const auto got = socket.receive(buffer);
    if (!got) {
      if (got.error().code == platform::inet::WSAEMSGSIZE) continue;  // not an answer this test can read
      return std::nullopt;
    }
    const auto code = dns_answer_code(std::span(buffer.data(), *got), *query);
    // A late answer to an earlier query carries another id and lands here, and the wait goes on.
    if (!code) continue;
    if (*code != kDnsNoError && *code != kDnsNameError) return std::nullopt;
    // Read only after the deadline (this thread ran late): the answer came too late to count.
    const auto elapsed = clock.steady_now() - start;
    if (elapsed > timeout) return std::nullopt;
    return Millis(elapsed).count();
  }
}

}  // namespace

Json to_json(const DnsResult& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["label"] = r.label;
  j["server"] = r.server;
  j["median"] = r.median ? Json(*r.median) : Json(nullptr);
  j["failures"] = r.failures;
  return j;
}

DnsResult dns_timing_test(platform::Machine& machine, const DnsCandidate& candidate, const DnsTestOptions& options) {
  // Failures start at the number of names, so the early returns below report every query as
  // failed; the count is reset before the measured pass.
  DnsResult result{candidate.id, candidate.label, format_ipv4(candidate.address), std::nullopt,
                   static_cast<std::uint32_t>(options.names.size())};
  auto opened = machine.net().open_udp();
  if (!opened) return result;
  platform::UdpSocket& socket = **opened;
  if (!socket.bind({0, 0, 0, 0}, 0) || !socket.connect(candidate.address, options.port) ||
      !socket.set_receive_timeout(options.timeout)) {
    return result;
  }
  platform::Clock& clock = machine.clock();
  // The results are discarded, which keeps the cost of a first lookup out of the median. With ten
  // names these ids end at 0x4609, well short of the measured pass's 0x4640.
  for (std::size_t i = 0; i < options.names.size(); ++i) {
    (void)ask(socket, clock, static_cast<std::uint16_t>(kDnsWarmupId + i), options.names[i], options.timeout);
  }
  std::vector<double> times;
  result.failures = 0;
  for (std::size_t i = 0; i < options.names.size(); ++i) {
    if (const auto ms =
            ask(socket, clock, static_cast<std::uint16_t>(kDnsMeasuredId + i), options.names[i], options.timeout)) {
      times.push_back(*ms);
    } else {
      ++result.failures;
    }
  }
  // `times` holds successes only, so a timed-out query raises the failure count without shifting
  // the median.
  result.median = rank_value(times, 0.5);
  return result;
}

std::vector<DnsCandidate> dns_candidates(const ConnectionInfo& connection) {
  std::vector<DnsCandidate> out;
  for (const std::string& server : connection.dns) {
    // Entries that do not parse are skipped, and the first that does ends the search.
    if (const auto a = parse_ipv4(server)) {
      out.push_back({"current", is_private_ipv4(*a) ? "Atual (do roteador)" : "Atual", *a});
      break;
    }
  }
  for (const DnsProvider& p : dns_providers()) {
    // Dereferenced unchecked: each primary in the provider table has to be a valid dotted address.
    const platform::Ipv4 address = *parse_ipv4(p.primary);
    if (std::any_of(out.begin(), out.end(), [&](const DnsCandidate& c) { return c.address == address; })) continue;
    out.push_back({std::string(p.id), std::string(p.label), address});
  }
  return out;
}

std::vector<DnsResult> net_dns_test(platform::Machine& machine, const DnsTestOptions& options) {
  const std::vector<DnsCandidate> candidates = dns_candidates(probe_active_adapter(machine));
  std::vector<DnsResult> out;
  for (auto& result :
       run_workers(candidates, [&](const DnsCandidate& c) { return dns_timing_test(machine, c, options); })) {
    if (result) out.push_back(std::move(*result));
  }
  return out;
}

}  // namespace quorvel
