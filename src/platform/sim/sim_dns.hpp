#pragma once

// The DNS client settings of the simulated PC's network interfaces, and the
// Set-DnsClientServerAddress script that changes them.
//
// State: "dns.json", made on first use from the machine file's network adapters (sim_net.hpp:
// each adapter is the interface of its if_index, "dns" its automatic servers, "static_dns"
// its servers set by hand) and from
//   "dns": {"interfaces": {"<interface index>": {"alias": "Ethernet",
//                                               "automatic": ["192.168.0.1"],
//                                               "servers": ["1.1.1.1"] | null}}}
// (which wins for an index both name), where "automatic" are the servers the network hands
// out and "servers" the ones set by hand (null or missing: automatic). An interface of an
// adapter keeps the adapter's registry key in step: Tcpip\Parameters\Interfaces\<guid>
// "NameServer" (the servers set by hand, joined by commas; empty for automatic) and
// "DhcpNameServer" (the automatic ones, joined by blanks). The script needs administrator rights and an interface that
// exists; "-ServerAddresses" sets the servers, "-ResetServerAddresses" returns to automatic.
// Each successful script also clears the resolver cache (counted in "cache_clears").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tools.hpp"

namespace quorvel::platform::sim {

class SimMachine;
struct SimAdapter;

struct SimDnsInterface {
  std::uint32_t index = 0;
  std::string alias;
  std::string guid;  // the adapter's name, empty for an interface without one
  std::vector<std::string> automatic;
  std::optional<std::vector<std::string>> servers;  // none: automatic

  // What the interface uses now.
  [[nodiscard]] const std::vector<std::string>& effective() const { return servers ? *servers : automatic; }
};

class SimDns {
 public:
  explicit SimDns(SimMachine& machine) : machine_(machine) {}

  [[nodiscard]] std::vector<SimDnsInterface> interfaces();
  [[nodiscard]] std::optional<SimDnsInterface> interface(std::uint32_t index);
  // How often the resolver cache was cleared.
  [[nodiscard]] std::uint32_t cache_clears();

 private:
  SimMachine& machine_;
};

// Writes every adapter interface's DNS registry values as the machine file starts them.
void seed_dns_registry(SimMachine& machine);

// The first "dns.json" of a machine file with these adapters (MachineFileError for any defect
// of its "dns" section).
[[nodiscard]] nlohmann::json initial_dns_document(const nlohmann::json& machine, const std::vector<SimAdapter>& adapters);

// The emulator of "Set-DnsClientServerAddress -InterfaceIndex N (-ServerAddresses 'a','b' |
// -ResetServerAddresses) -ErrorAction Stop; Clear-DnsClientCache".
[[nodiscard]] std::optional<ToolOutput> dns_script(SimMachine& machine, std::string_view script);

}  // namespace quorvel::platform::sim
