/*
 * Measures each target by sending numbered or fixed-content probes one at a time and reducing the
 * answers to median, p95, jitter and loss. net_ping_test builds the target list from the active
 * connection and runs ping_test once per target in parallel; ping_test walks the endpoints through
 * measure_icmp or measure_udp and hands one probe list to ping_statistics. The workers share the
 * machine and the options by reference, while sockets, handles and probe lists belong to a single
 * measurement.
 */
#include "net/ping_test.hpp"

#include <charconv>
#include <cmath>

#include "net/endpoints.hpp"
#include "net/ipv4.hpp"
#include "net/statistics.hpp"
#include "net/workers.hpp"

namespace quorvel {

namespace {

using Millis = std::chrono::duration<double, std::milli>;

constexpr std::size_t kIcmpDataBytes = 32;
constexpr std::uint8_t kIcmpDataByte = 0x46;  // "F"
constexpr std::size_t kUdpReceiveBytes = 512;

// The first IPv4 address the name resolves to.
std::optional<platform::Ipv4> resolve_ipv4(platform::Net& net, std::string_view host, std::uint16_t port) {
  // A dotted address skips the name lookup, so it works without a resolver.
  if (const auto literal = parse_ipv4(host)) return literal;
  const auto addresses = net.resolve(host, port);
  if (!addresses) return std::nullopt;
  for (const platform::IpAddress& a : *addresses) {
    // The answer may also hold IPv6 addresses; the size check guards the four index reads below.
    if (a.family == platform::inet::FAMILY_IPV4 && a.bytes.size() == 4) {
      return platform::Ipv4{a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]};
    }
  }
  return std::nullopt;
}

// Sleeps what is left of the interval that began at `start`.
void pace(platform::Clock& clock, std::chrono::steady_clock::time_point start, std::chrono::milliseconds interval) {
  // Whole milliseconds, rounded down: a probe that took 150.9 ms of a 400 ms interval counts as
  // 150 and sleeps 250. One that used up the interval, such as a 1000 ms time-out, is followed by
  // the next probe at once.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - start);
  if (elapsed < interval) clock.sleep_for(interval - elapsed);
}

// None means the endpoint could not be measured at all, and ping_test then skips it. Lost probes
// are still entries, so a silent host gives a full list of unanswered ones.
std::optional<std::vector<PingProbe>> measure_icmp(platform::Machine& machine, std::string_view address,
                                                   const PingOptions& options) {
  const auto destination = resolve_ipv4(machine.net(), address, 0);
  if (!destination) return std::nullopt;
  auto handle = machine.net().open_icmp();
  if (!handle) return std::nullopt;
  platform::Clock& clock = machine.clock();
  const std::vector<std::uint8_t> data(kIcmpDataBytes, kIcmpDataByte);
  std::vector<PingProbe> probes;
  for (std::uint32_t j = 0; j < options.count; ++j) {
    const auto start = clock.steady_now();
    const platform::IcmpEcho echo = (*handle)->send_echo(*destination, data, options.timeout);
    // A reply can be counted and still carry an error status, such as destination unreachable, so
    // both are checked.
    const bool answered = echo.replies != 0 && echo.status == 0;
    probes.push_back({answered, answered ? static_cast<double>(echo.round_trip_ms) : 0.0});
    pace(clock, start, options.interval);
  }
  return probes;
}

// "host:port", the port 1 to 65535.
std::optional<std::pair<std::string_view, std::uint16_t>> split_host_port(std::string_view address) {
  // The last colon splits the text; with none, or with nothing before it, there is no host.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view digits = address.substr(colon + 1);
  unsigned port = 0;
  // The end check refuses trailing text such as "80x", and an empty port fails to parse. The range
  // is checked on the wider unsigned, since 65536 would become 0 in the 16-bit cast.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) return std::nullopt;
  return std::pair{address.substr(0, colon), static_cast<std::uint16_t>(port)};
}

// Waits for the datagram equal to the payload until the probe's own deadline: a late echo of
// an earlier probe, or anything else, is passed over, and a stream of such datagrams never
// stretches the wait.
std::optional<double> await_echo(platform::UdpSocket& socket, platform::Clock& clock, std::string_view payload,
                                 std::chrono::steady_clock::time_point start, std::chrono::milliseconds timeout) {
  // Far larger than a payload, which is at most 18 bytes: 8 of prefix and up to 10 digits.
  std::vector<std::uint8_t> buffer(kUdpReceiveBytes);
  const auto deadline = start + timeout;
  while (true) {
    // Worked out again on each pass, so passed-over datagrams use up the same time budget.
    // Rounding up turns 0.3 ms left into a 1 ms wait instead of giving up early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.steady_now());
    if (left.count() <= 0) return std::nullopt;
    if (!socket.set_receive_timeout(left)) return std::nullopt;
    std::fill(buffer.begin(), buffer.end(), 0);
    const auto got = socket.receive(buffer);
    if (!got) {
      if (got.error().code == platform::inet::WSAEMSGSIZE) continue;  // too long to be the echo
      return std::nullopt;
    }
    // The length is compared too, so "quorvel-12" is not taken for the echo of "quorvel-1".
    if (*got == payload.size() && std::equal(payload.begin(), payload.end(), buffer.begin())) {
      // Read only after the deadline (this thread ran late): the echo came too late to count.
      const auto rtt = clock.steady_now() - start;
      if (rtt > timeout) return std::nullopt;
      return Millis(rtt).count();
    }
  }
}

std::optional<std::vector<PingProbe>> measure_udp(platform::Machine& machine, std::string_view address,
                                                  const PingOptions& options) {
  const auto host_port = split_host_port(address);
  if (!host_port) return std::nullopt;
  const auto destination = resolve_ipv4(machine.net(), host_port->first, host_port->second);
  if (!destination) return std::nullopt;
  auto socket = machine.net().open_udp();
  if (!socket) return std::nullopt;
  platform::UdpSocket& s = **socket;
  // Port 0 lets the system pick the local port. Connecting fixes the peer, so sends need no
  // address and datagrams from other senders are not delivered.
  if (!s.bind({0, 0, 0, 0}, 0) || !s.connect(*destination, host_port->second) ||
      !s.set_receive_timeout(options.timeout)) {
    return std::nullopt;
  }
  platform::Clock& clock = machine.clock();
  std::vector<PingProbe> probes;
  for (std::uint32_t j = 0; j < options.count; ++j) {
    const auto start = clock.steady_now();
    const std::string payload = "quorvel-" + std::to_string(j);
    PingProbe probe;
    // A failed send leaves the probe unanswered: it counts as loss, and the loop keeps its pace.
    if (s.send(std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()))) {
      if (const auto rtt = await_echo(s, clock, payload, start, options.timeout)) probe = {true, *rtt};
    }
    probes.push_back(probe);
    pace(clock, start, options.interval);
  }
  return probes;
}

}  // namespace

Json to_json(const PingResult& r) {
  // A missing statistic becomes null, so its key is still present.
  const auto number = [](const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["id"] = r.id;
  j["label"] = r.label;
  j["detail"] = r.detail;
  j["median"] = number(r.median);
  j["p95"] = number(r.p95);
  j["jitter"] = number(r.jitter);
  j["loss"] = r.loss;
  j["samples"] = r.samples;
  return j;
}

PingResult ping_statistics(const PingTarget& target, const std::vector<PingProbe>& probes) {
  PingResult r;
  r.id = target.id;
  r.label = target.label;
  r.detail = target.detail;
  std::vector<double> replies;
  for (const PingProbe& p : probes) {
    if (p.answered) replies.push_back(p.rtt_ms);
  }
  r.median = rank_value(replies, 0.5);
  r.p95 = rank_value(replies, 0.95);
  // rank_value sorted its own copies, so the replies are still in sending order here, with lost
  // probes left out. Replies of 10, 14 and 11 ms give (4 + 3) / 2 = 3.5.
  if (replies.size() >= 2) {
    double sum = 0;
    for (std::size_t k = 1; k < replies.size(); ++k) sum += std::fabs(replies[k] - replies[k - 1]);
    r.jitter = sum / static_cast<double>(replies.size() - 1);
  }
  const auto sent = static_cast<double>(probes.size());
  // With 25 probes and 23 replies this is 2 × 100 / 25 = 8. An empty list counts as total loss and
  // avoids dividing zero by zero.
  r.loss = probes.empty() ? 100.0 : (sent - static_cast<double>(replies.size())) * 100.0 / sent;
  r.samples = static_cast<std::uint32_t>(probes.size());
  return r;
}

PingResult ping_test(platform::Machine& machine, const PingTarget& target, const PingOptions& options) {
  std::optional<std::vector<PingProbe>> used;
  for (const PingEndpoint& endpoint : target.endpoints) {
    // A silent endpoint costs its whole run before the next is tried: with the defaults, 25 waits
    // of 1000 ms, about 25 seconds.
    auto probes = endpoint.kind == PingKind::Icmp ? measure_icmp(machine, endpoint.address, options)
                                                  : measure_udp(machine, endpoint.address, options);
    if (!probes) continue;
    const bool answered = std::any_of(probes->begin(), probes->end(), [](const PingProbe& p) { return p.answered; });
    // Replaces an earlier silent run, so when nobody answers, the last endpoint measured supplies
    // the sample count.
    used = std::move(probes);
    if (answered) break;
  }
  // When no endpoint could be measured, the empty list gives 0 samples, 100 percent loss and no
  // times.
  return ping_statistics(target, used.value_or(std::vector<PingProbe>{}));
}

std::vector<PingTarget> ping_targets(const ConnectionInfo& connection) {
  std::vector<PingTarget> targets;
  if (connection.gateway) {
    targets.push_back(
        {{{PingKind::Icmp, *connection.gateway}}, "router", "Seu roteador", "Do PC até o roteador (Wi-Fi ou cabo)"});
  }
  // The UDP echo comes first; ICMP is used only if it brings no answer.
  targets.push_back(
      {{{PingKind::Udp, std::string(kSaoPauloUdpEndpoint)}, {PingKind::Icmp, std::string(kSaoPauloIcmpHost)}},
       "saopaulo",
       "São Paulo (referência)",
       "AWS São Paulo. Apex fica aqui; VALORANT, LoL, R6 e CoD também jogam em SP, mas não deixam medir direto"});
  targets.push_back({{{PingKind::Icmp, std::string(kValveSaoPauloAddresses[0])},
                      {PingKind::Icmp, std::string(kValveSaoPauloAddresses[1])}},
                     "valve",
                     "Valve São Paulo",
                     "Servidores do CS2 e do Dota 2"});
  targets.push_back(
      {{{PingKind::Icmp, std::string(kEpicBrazilPingHost)}}, "epic", "Epic São Paulo", "Servidores do Fortnite"});
  return targets;
}

std::vector<PingResult> net_ping_test(platform::Machine& machine, const PingOptions& options) {
  const std::vector<PingTarget> targets = ping_targets(probe_active_adapter(machine));
  std::vector<PingResult> out;
  // Capturing by reference is valid because run_workers joins its threads before returning.
  for (auto& result : run_workers(targets, [&](const PingTarget& t) { return ping_test(machine, t, options); })) {
    if (result) out.push_back(std::move(*result));
  }
  return out;
}

}  // namespace quorvel
