#pragma once

// The world outside the simulated PC, on loopback: one echo responder per outside address
// that answers pings or UDP echo, one DNS responder per resolver, and a sink that swallows what
// goes anywhere else. They are real UDP sockets on 127.0.0.1 served by one thread, which holds
// each answer back for the address's latency plus a random jitter, or drops it as its loss
// rate says. Started by the first socket or ICMP handle of the process; stopped with the PC.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.hpp"
#include "platform/sim/sim_net.hpp"

namespace quorvel::platform::sim {

// A port on 127.0.0.1.
struct LoopbackPort {
  std::uint16_t port = 0;
};

class SimNetwork {
 public:
  // Binds every responder's socket and starts the thread. Throws std::runtime_error when a
  // loopback socket cannot be made.
  SimNetwork(const std::vector<SimTarget>& targets, const std::map<std::string, std::vector<std::string>>& hosts);
  ~SimNetwork();
  SimNetwork(const SimNetwork&) = delete;
  SimNetwork& operator=(const SimNetwork&) = delete;

  // Where a datagram for the outside address and port goes: the address's echo responder for
  // one of its echo ports, its DNS responder for port 53, else the sink.
  [[nodiscard]] LoopbackPort udp_route(const Ipv4& address, std::uint16_t port) const;
  // The echo responder that answers pings to the address; none when nothing answers them.
  [[nodiscard]] std::optional<LoopbackPort> icmp_route(const Ipv4& address) const;

 private:
  struct Responder;
  struct Pending;

  std::vector<Responder> responders_;
  std::map<std::string, std::vector<std::string>> hosts_;
  int sink_fd_ = -1;
  std::uint16_t sink_port_ = 0;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  void run();
};

// A DNS answer of the simulated resolvers for a query (one question, no compression): the
// question echoed, recursion available, and for an A question one address: the hosts table's
// first IPv4 address for the name, else one made from the name. None for anything that is
// not such a query. `name` receives the question's name in lower case.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> sim_dns_answer(
    const std::vector<std::uint8_t>& query, const std::map<std::string, std::vector<std::string>>& hosts,
    std::string& name);

}  // namespace quorvel::platform::sim
