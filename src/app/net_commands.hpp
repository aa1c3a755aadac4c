#pragma once

#include "lib/commands.hpp"

namespace quorvel {

// net_status, net_ping_test, net_dns_test, net_set_dns and net_restore_dns.
void register_net_commands(CommandTable& table);

}  // namespace quorvel
