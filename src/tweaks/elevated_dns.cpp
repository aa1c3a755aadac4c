/*
 * Wraps each DNS change in an elevated batch of one operation, passing on an error but dropping
 * the runner's success text.
 */
#include "tweaks/elevated_dns.hpp"

#include "tweaks/elevated_runner.hpp"

namespace quorvel {

DnsChanger elevated_dns_changer(platform::Machine& machine) {
  return [&machine](std::uint32_t interface_index, std::vector<std::string> servers) -> Status {
    auto outcome = run_elevated(machine, {SetDns{interface_index, std::move(servers)}});
    if (!outcome) return tl::unexpected(std::move(outcome.error()));
    return {};
  };
}

}  // namespace quorvel
