#pragma once

// The DNS changer of the network tools, made of the elevated batch: one set_dns operation per
// change, so each change costs one elevation prompt (none when the program already has
// administrator rights).

#include "net/dns_switch.hpp"
#include "platform/machine.hpp"

namespace quorvel {

// Runs `run_elevated` with one set_dns {interface_index, servers} and answers its error text
// unchanged. The machine must outlive the changer.
[[nodiscard]] DnsChanger elevated_dns_changer(platform::Machine& machine);

}  // namespace quorvel
