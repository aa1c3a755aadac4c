#pragma once

// The ping test: latency, latency variation and loss from the PC to its router and to game
// regions. Each target is measured with ICMP echo or UDP echo probes on a worker thread of its
// own; all run at the same time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "net/adapters.hpp"
#include "platform/machine.hpp"

namespace quorvel {

enum class PingKind { Icmp, Udp };

// One way of reaching a target: Icmp to a dotted IPv4 address or a host name; Udp to
// "host:port" (an echo service that answers each datagram with the same bytes).
struct PingEndpoint {
  PingKind kind = PingKind::Icmp;
  std::string address;
};

// One destination; its endpoints are tried in order.
struct PingTarget {
  std::vector<PingEndpoint> endpoints;
  std::string id;
  std::string label;   // pt-BR name shown to the user
  std::string detail;  // pt-BR explanation under the label
};

// How a test probes. The defaults are the command's.
struct PingOptions {
  std::uint32_t count = 25;                 // probes per endpoint
  std::chrono::milliseconds interval{400};  // start-to-start pacing
  std::chrono::milliseconds timeout{1000};  // the wait for each probe's answer
};

// One target's measurement. JSON keys in field order; times in milliseconds.
struct PingResult {
  std::string id;
  std::string label;
  std::string detail;
  std::optional<double> median;  // none when nothing was answered
  std::optional<double> p95;     // none when nothing was answered
  std::optional<double> jitter;  // mean absolute step between consecutive answers; none below two
  double loss = 100;             // percent of probes without an answer
  std::uint32_t samples = 0;     // probes sent to the endpoint whose answers are used

  bool operator==(const PingResult&) const = default;
};

[[nodiscard]] Json to_json(const PingResult& result);

// One probe: answered or lost, and its round-trip time in milliseconds.
struct PingProbe {
  bool answered = false;
  double rtt_ms = 0;
};

// The statistics of the probes used (in sending order), with the target's id, label and
// detail copied.
[[nodiscard]] PingResult ping_statistics(const PingTarget& target, const std::vector<PingProbe>& probes);

// Measures one target: its endpoints in order until one gets an answer; an endpoint that
// cannot be measured (a name that does not resolve, no socket) is skipped, and one measured
// without any answer is the fallback. Never fails.
[[nodiscard]] PingResult ping_test(platform::Machine& machine, const PingTarget& target,
                                   const PingOptions& options = {});

// The command's targets, in order: the router (only when the connection has a gateway), the
// cloud provider's São Paulo region, the game platform's and the game publisher's São Paulo
// servers.
[[nodiscard]] std::vector<PingTarget> ping_targets(const ConnectionInfo& connection);

// net_ping_test: the active connection probed afresh, every target measured on its own
// thread, the results in target order (a worker that failed unexpectedly has no row).
[[nodiscard]] std::vector<PingResult> net_ping_test(platform::Machine& machine, const PingOptions& options = {});

}  // namespace quorvel
