#pragma once

// Switching the active adapter's DNS servers to a public provider, and restoring what was
// configured before the program's first switch. The change needs administrator rights, so it
// goes through a DNS changer that the caller hands in (the elevated batch's set_dns operation;
// tweaks/elevated_dns.hpp makes one). The configuration from before the first switch is kept
// in the Store as the backup "net:dns" {applied_at, data: {"interfaceIndex", "servers"}}, and
// exists exactly while the program's change is in force.
//
// Used outside this area: the tweak engine's revert-all calls `restore_dns` under the Store
// lock it holds, with `elevated_dns_changer(machine)` (tweaks/elevated_dns.hpp) as its changer;
// keep its contract stable.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/machine.hpp"

namespace quorvel {

inline constexpr std::string_view kDnsBackupKey = "net:dns";

struct DnsProvider {
  std::string_view id;
  std::string_view label;
  std::string_view primary;
  std::string_view secondary;
};

// Cloudflare, Google and Quad9, in this order.
[[nodiscard]] const std::array<DnsProvider, 3>& dns_providers();

// A DNS server a change may set: a dotted IPv4 address (no leading zeros, at most 15 bytes)
// that is one of the six provider addresses or lies in 10.0.0.0/8, 172.16.0.0/12,
// 192.168.0.0/16 or 169.254.0.0/16. The elevated set_dns operation holds every server to it.
[[nodiscard]] bool dns_server_allowed(std::string_view server);
// At most four servers, each allowed.
[[nodiscard]] bool dns_servers_allowed(const std::vector<std::string>& servers);

// Sets the IPv4 DNS servers of the interface with administrator rights (an empty list: back to
// automatic), blocking until done, the user's time at the elevation prompt included. Answers
// the runner's or the operation's error text unchanged.
using DnsChanger = std::function<Status(std::uint32_t interface_index, std::vector<std::string> servers)>;

// Points the active adapter at the provider `choice` (an id, case-sensitive): its primary and
// secondary servers. The first switch records the adapter's servers before it (empty when they
// are automatic) as the backup and saves it before anything changes; later switches keep that
// backup. Saves the Store on success.
// Errors: "DNS desconhecido." (before anything is probed), "Sem conexão com a internet agora.",
// the first save's text (nothing changed), the changer's text (the Store as it was, saved
// again when the backup was new), the last save's text (the change made, the Store in memory
// up to date).
[[nodiscard]] Status set_dns_provider(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                      std::string_view choice, const DnsChanger& change_dns);

// Puts back the configuration of the backup and removes it, saving the Store; success at once
// when there is none. The change goes to the backup's interface ("interfaceIndex": the low 32
// bits of a non-negative integer, else 0) whether or not that adapter is there now; its
// servers are the text items of "servers" in order (none, or no list: automatic DNS). Servers
// that no change may set (more than four, or one outside the allow-list) answer "Endereço de
// DNS inválido." without running anything. Errors: that text or the changer's (the backup
// stays), the save's text (the backup already gone from memory).
[[nodiscard]] Status restore_dns(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                 const DnsChanger& change_dns);

}  // namespace quorvel
