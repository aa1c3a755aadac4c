#pragma once

// The simulated PC's network. Its adapters come from the machine file, their DNS servers from
// the one DNS state of the PC (sim_dns.hpp). Every address outside the PC (the router, game
// servers, public resolvers) is served by responders that the simulated PC runs on loopback
// (sim_network.hpp), with the latency, jitter and loss the machine file gives each one; no
// packet ever leaves loopback.
//
// Machine file:
//   "net": {
//     "adapters": [{"guid": "{...}", "name": "Ethernet", "if_index": 12, "if_type": 6,
//                   "up": true, "link_speed": 1000000000 | {"tx": n, "rx": n},
//                   "gateways": ["192.168.0.1"], "dns": ["192.168.0.1"],
//                   "static_dns": ["1.1.1.1"] | null}],
//     "best_interface": 12 | {"fail": code},     (default: the first adapter up with an IPv4 gateway)
//     "hosts": {"name": "a.b.c.d" | ["a.b.c.d", "fe80::1"]},
//     "targets": {"a.b.c.d": {"latency_ms": 9, "jitter_ms": 1.5, "loss_pct": 0,
//                             "icmp": true, "udp_echo": [7770],
//                             "resolver": {"latency_ms": 11, "jitter_ms": 2, "loss_pct": 0,
//                                          "miss_ms": 25} | true}},
//     "delivery_mode": "LAN",                    (what "(Get-DOConfig).DownloadMode" prints)
//     "fail": {"adapters" | "best_interface" | "resolve" | "open_icmp" | "open_udp" |
//              "wlan_open" | "wlan_enum" | "wlan_set": code}
//   }
// "dns" of an adapter are the servers the network hands out, "static_dns" the ones set by hand;
// a DNS change of the PC replaces the latter. Adapters appear in the DNS state under their
// if_index, and their registry keys (Tcpip\Parameters\Interfaces\<guid>: NameServer,
// DhcpNameServer) follow that state.
//
// The wireless interfaces (the WLAN API) are the adapters of type 71, connected while they are
// up; an adapter's "description" (default: its name) is the interface's description. A PC
// without one has no WLAN service: WlanOpenHandle fails with ERROR_SERVICE_NOT_ACTIVE. Settings
// made through a client handle are kept in the state folder ("wlan.json") with the handle and
// the host process that made them, and count only while both are there: closing the handle or
// the end of that process (a kill included) hands the interface back to its defaults.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net.hpp"
#include "platform/tools.hpp"

namespace quorvel::platform::sim {

class SimMachine;
class SimNetwork;

struct SimAdapter {
  std::string guid;
  std::string name;
  std::string description;
  std::uint32_t if_index = 0;
  std::uint32_t if_type = 0;
  bool up = false;
  std::uint64_t transmit_speed = 0;
  std::uint64_t receive_speed = 0;
  std::vector<std::string> gateways;
  std::vector<std::string> dns;                        // handed out by the network
  std::optional<std::vector<std::string>> static_dns;  // set by hand at the start
};

// How one outside address answers.
struct SimLink {
  double latency_ms = 0;  // the shortest round trip
  double jitter_ms = 0;   // the mean extra delay on top of it (exponentially spread)
  double loss_pct = 0;    // the share of requests that get no answer
};

struct SimTarget {
  Ipv4 address{};
  SimLink link;
  bool icmp = true;
  std::vector<std::uint16_t> udp_echo;  // ports that send every datagram back as it came
  std::optional<SimLink> resolver;      // answers DNS queries on port 53
  double miss_ms = 0;                   // extra for a name the resolver meets the first time
};

// The "net" section, read once.
struct SimNetConfig {
  std::vector<SimAdapter> adapters;
  std::optional<std::uint32_t> best_interface;
  std::optional<std::uint32_t> best_interface_fail;
  std::map<std::string, std::vector<std::string>> hosts;  // lower-case name -> addresses
  std::vector<SimTarget> targets;
  std::optional<std::string> delivery_mode;
  std::map<std::string, std::uint32_t> failures;

  // The code the machine file makes this call fail with, if any.
  [[nodiscard]] std::optional<std::uint32_t> failure(std::string_view call) const;

  // Throws std::runtime_error naming the key for anything it cannot read.
  static SimNetConfig parse(const nlohmann::json& machine);
};

class SimNet final : public Net {
 public:
  SimNet(SimMachine& machine, SimNetConfig config);
  ~SimNet() override;

  OsResult<std::vector<AdapterAddresses>> ipv4_adapters() override;
  OsResult<std::uint32_t> best_interface(const Ipv4& destination) override;
  OsResult<std::vector<IpAddress>> resolve(std::string_view host, std::uint16_t port) override;
  OsResult<std::unique_ptr<IcmpHandle>> open_icmp() override;
  OsResult<std::unique_ptr<UdpSocket>> open_udp() override;
  OsResult<std::unique_ptr<WlanClient>> open_wlan(std::uint32_t client_version) override;

  [[nodiscard]] const SimNetConfig& config() const { return config_; }

  // A wireless interface's setting in effect now (the last one made through a handle that is
  // still open in a process that still runs); none when the interface has its default.
  [[nodiscard]] std::optional<bool> wlan_setting(std::string_view guid, std::uint32_t opcode);

  // The responders, started on first use.
  SimNetwork& network();

 private:
  SimMachine& machine_;
  SimNetConfig config_;
  std::mutex mutex_;
  std::unique_ptr<SimNetwork> network_;

  [[nodiscard]] std::optional<std::uint32_t> failure(std::string_view call) const;
};

// A dotted IPv4 text as four numbers 0 to 255 (no leading zeros), else none.
[[nodiscard]] std::optional<Ipv4> parse_sim_ipv4(std::string_view text);
// An IPv4 or IPv6 text as a socket address, else none.
[[nodiscard]] std::optional<IpAddress> parse_sim_address(std::string_view text);

// The emulator of "(Get-DOConfig).DownloadMode": the machine file's delivery_mode, or the
// cmdlet's own failure when the machine has none.
[[nodiscard]] std::optional<ToolOutput> delivery_optimization_script(SimMachine& machine, std::string_view script);

}  // namespace quorvel::platform::sim
