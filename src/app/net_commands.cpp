/*
 * Binds five network commands to the functions that do the work: each body fetches the AppState
 * from the call's context and passes on its PC. The two tests take nothing else from it, the
 * status also gets the Store, and the two DNS changes lock the Store first.
 */
#include "app/net_commands.hpp"

#include "app/app_state.hpp"
#include "net/dns_switch.hpp"
#include "net/dns_test.hpp"
#include "net/net_status.hpp"
#include "net/ping_test.hpp"
#include "net/wifi_match.hpp"
#include "tweaks/elevated_dns.hpp"

namespace quorvel {

namespace {

NetStatus net_status_command(const CommandContext& context) {
  AppState& state = app_state(context);
  // The Store goes in itself, not a held guard as in the DNS changes, so any locking is left to
  // net_status.
  return net_status(state.machine(), state.store, wifi_match_slot());
}

std::vector<PingResult> net_ping_test_command(const CommandContext& context) {
  return net_ping_test(app_state(context).machine());
}

std::vector<DnsResult> net_dns_test_command(const CommandContext& context) {
  return net_dns_test(app_state(context).machine());
}

// Both DNS changes hold the Store from the probe to the save, the elevation prompt included.
Status net_set_dns_command(const CommandContext& context, std::string choice) {
  AppState& state = app_state(context);
  auto store = state.store.lock();
  // The guard is passed by name and still belongs to this body, which keeps it until the return.
  return set_dns_provider(state.machine(), store, choice, elevated_dns_changer(state.machine()));
}

Status net_restore_dns_command(const CommandContext& context) {
  AppState& state = app_state(context);
  auto store = state.store.lock();
  return restore_dns(state.machine(), store, elevated_dns_changer(state.machine()));
}

}  // namespace

void register_net_commands(CommandTable& table) {
  table.set_frame<&net_status_command>("net_status");
  table.set_frame<&net_ping_test_command>("net_ping_test");
  table.set_frame<&net_dns_test_command>("net_dns_test");
  table.set_frame<&net_set_dns_command>("net_set_dns");
  table.set_frame<&net_restore_dns_command>("net_restore_dns");
}

}  // namespace quorvel
