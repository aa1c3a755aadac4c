/*
 * Turns the platform's adapter records into NetAdapter values and picks the one that describes the
 * current connection. probe_active_adapter matches the best route's interface index against the
 * adapter list and falls back to the first adapter that is up with a gateway. The chosen adapter
 * is then flattened into text and numbers, and one registry read, keyed by its name rather than
 * its friendly name, settles whether DNS is automatic. These functions share no mutable state, so
 * each probe queries the system again.
 */
#include "net/adapters.hpp"

#include <algorithm>
#include <limits>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "lib/registry_reader.hpp"
#include "net/ipv4.hpp"

namespace quorvel {

namespace {

constexpr std::string_view kInterfacesKey = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";
constexpr platform::Ipv4 kRouteProbe = {1, 1, 1, 1};

// The length is tested as well as the family because the four indexed reads below have no bounds
// check of their own.
std::optional<platform::Ipv4> as_ipv4(const platform::IpAddress& address) {
  if (address.family != platform::inet::FAMILY_IPV4 || address.bytes.size() != 4) return std::nullopt;
  return platform::Ipv4{address.bytes[0], address.bytes[1], address.bytes[2], address.bytes[3]};
}

// A NameServer that holds servers means they were set by hand; anything else is automatic.
bool dns_automatic(platform::Registry& registry, const std::string& adapter_name) {
  const auto value = read_registry_value(registry, platform::RegistryHive::HKEY_LOCAL_MACHINE,
                                         std::string(kInterfacesKey) + adapter_name, "NameServer");
  // A missing value and one of another type both count as automatic; std::get below relies on this
  // test having passed.
  if (!value || !value->is_sz()) return true;
  return trim(std::get<std::string>(value->value)).empty();
}

std::string kind_of(std::uint32_t if_type) {
  if (if_type == kIfTypeWifi) return "wifi";
  if (if_type == kIfTypeEthernet) return "ethernet";
  return "other";
}

}  // namespace

NetAdapter net_adapter_from(const platform::AdapterAddresses& raw) {
  NetAdapter a;
  if (is_valid_utf8(raw.adapter_name)) a.name = raw.adapter_name;
  a.friendly_name = utf16_to_utf8(raw.friendly_name).value_or(std::string());
  for (const platform::IpAddress& server : raw.dns_servers) {
    // Servers that are not IPv4 are dropped here, and the rest keep their order.
    if (const auto v4 = as_ipv4(server)) a.dns.push_back(*v4);
  }
  // An all-ones speed in either direction wins this max, and probe_active_adapter then leaves
  // linkMbps empty.
  a.link_speed = std::max(raw.transmit_link_speed, raw.receive_link_speed);
  a.if_index = raw.if_index;
  a.if_type = raw.if_type;
  a.up = raw.oper_status == platform::inet::IF_OPER_STATUS_UP;
  if (!raw.gateways.empty()) a.gateway = as_ipv4(raw.gateways.front());
  return a;
}

std::vector<NetAdapter> list_ipv4_adapters(platform::Net& net) {
  std::vector<NetAdapter> out;
  auto raw = net.ipv4_adapters();
  if (!raw) return out;
  out.reserve(raw->size());
  for (const platform::AdapterAddresses& a : *raw) out.push_back(net_adapter_from(a));
  return out;
}

Json to_json(const ConnectionInfo& c) {
  Json j = Json::object();
  j["kind"] = c.kind;
  j["adapter"] = c.adapter;
  // An unknown speed or gateway is written as null, so the key is present either way.
  j["linkMbps"] = c.linkMbps ? Json(*c.linkMbps) : Json(nullptr);
  j["gateway"] = c.gateway ? Json(*c.gateway) : Json(nullptr);
  j["dns"] = c.dns;
  j["dnsAuto"] = c.dnsAuto;
  j["interfaceIndex"] = c.interfaceIndex;
  return j;
}

ConnectionInfo offline_connection() {
  ConnectionInfo c;
  c.kind = "offline";
  return c;
}

ConnectionInfo probe_active_adapter(platform::Machine& machine) {
  // The route first, then the list, as the two questions are asked of the system.
  const auto best = machine.net().best_interface(kRouteProbe);
  // `chosen` points into this vector, so it has to stay alive and unmodified until the result is
  // filled in.
  const std::vector<NetAdapter> adapters = list_ipv4_adapters(machine.net());

  const NetAdapter* chosen = nullptr;
  if (best) {
    const auto it =
        std::find_if(adapters.begin(), adapters.end(), [&](const NetAdapter& a) { return a.if_index == *best; });
    if (it != adapters.end()) chosen = &*it;
  }
  if (chosen == nullptr) {
    const auto it =
        std::find_if(adapters.begin(), adapters.end(), [](const NetAdapter& a) { return a.up && a.gateway; });
    if (it != adapters.end()) chosen = &*it;
  }
  if (chosen == nullptr) return offline_connection();

  ConnectionInfo c;
  c.kind = kind_of(chosen->if_type);
  c.adapter = chosen->friendly_name;
  // Zero and the largest 64-bit value mean no usable speed. The division truncates: 866'700'000
  // bit/s gives 866, and 500'000 gives 0, which is still a value and not null.
  if (chosen->link_speed != 0 && chosen->link_speed != std::numeric_limits<std::uint64_t>::max()) {
    c.linkMbps = chosen->link_speed / 1'000'000;
  }
  if (chosen->gateway) c.gateway = format_ipv4(*chosen->gateway);
  for (const platform::Ipv4& server : chosen->dns) c.dns.push_back(format_ipv4(server));
  c.dnsAuto = dns_automatic(machine.registry(), chosen->name);
  c.interfaceIndex = chosen->if_index;
  return c;
}

}  // namespace quorvel
