#pragma once

// The IPv4 network adapters and the active connection: which adapter carries the PC's traffic
// and how its DNS is configured. Every network feature asks afresh; nothing is cached.
//
// Used outside this area: the tweak catalogue's Wi-Fi availability test reads
// `list_ipv4_adapters` (an adapter of if_type 71 that is up); keep its contract stable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "platform/machine.hpp"

namespace quorvel {

inline constexpr std::uint32_t kIfTypeEthernet = 6;
inline constexpr std::uint32_t kIfTypeWifi = 71;

// One IPv4 adapter as the system reports it; never sent to the interface.
struct NetAdapter {
  std::string name;                 // AdapterName (the GUID in braces); empty when not valid UTF-8
  std::string friendly_name;        // FriendlyName; empty when not valid UTF-16
  std::vector<platform::Ipv4> dns;  // the IPv4 DNS servers in the system's order
  std::uint64_t link_speed = 0;     // bit/s: the larger of transmit and receive
  std::uint32_t if_index = 0;
  std::uint32_t if_type = 0;              // 6 Ethernet, 71 IEEE 802.11, others as Windows numbers them
  bool up = false;                        // OperStatus is up
  std::optional<platform::Ipv4> gateway;  // the first gateway when it is IPv4 (later ones are not looked at)

  bool operator==(const NetAdapter&) const = default;
};

// One entry of the system's adapter list read as a NetAdapter.
[[nodiscard]] NetAdapter net_adapter_from(const platform::AdapterAddresses& raw);

// Every IPv4 adapter in the system's order, unfiltered (down, loopback and tunnel adapters
// included); empty when the system call fails. Never fails; safe from several threads.
[[nodiscard]] std::vector<NetAdapter> list_ipv4_adapters(platform::Net& net);

// The active connection, the "connection" object of net_status. JSON keys in field order.
struct ConnectionInfo {
  std::string kind;     // "wifi", "ethernet", "other" or "offline"
  std::string adapter;  // the friendly name
  std::optional<std::uint64_t> linkMbps;
  std::optional<std::string> gateway;
  std::vector<std::string> dns;
  bool dnsAuto = false;
  std::uint32_t interfaceIndex = 0;

  bool operator==(const ConnectionInfo&) const = default;
};

[[nodiscard]] Json to_json(const ConnectionInfo& connection);

// The offline record: no adapter, nothing known, interface 0.
[[nodiscard]] ConnectionInfo offline_connection();

// The adapter that carries the traffic: the one of the best route to 1.1.1.1 whatever its
// state, else (no best route, or its index is not an IPv4 adapter) the first adapter that is
// up with a gateway; the offline record when none qualifies. dnsAuto is false only when the
// adapter's Tcpip NameServer registry value is a text that is not blank. Never fails.
[[nodiscard]] ConnectionInfo probe_active_adapter(platform::Machine& machine);

}  // namespace quorvel
