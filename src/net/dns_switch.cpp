#include "net/dns_switch.hpp"

#include <algorithm>
#include <optional>

#include "net/adapters.hpp"
#include "net/ipv4.hpp"
#include "platform/clock.hpp"

namespace quorvel {

namespace {

constexpr std::size_t kMaxServers = 4;
constexpr std::size_t kMaxServerText = 15;

// What a DNS backup says, read without trusting it.
struct DnsBackupData {
  std::optional<std::uint32_t> interface_index;     // none: missing or not a 32-bit whole number
  std::optional<std::vector<std::string>> servers;  // none: not a list of servers a change may set
};

DnsBackupData read_dns_backup(const SortedJson& data) {
  DnsBackupData out;
  if (!data.is_object()) return out;
  if (const auto index = data.find("interfaceIndex");
      index != data.end() && index->is_number_unsigned() && index->get<std::uint64_t>() <= UINT32_MAX) {
    out.interface_index = static_cast<std::uint32_t>(index->get<std::uint64_t>());
  }
  const auto servers = data.find("servers");
  if (servers == data.end() || servers->is_null()) {
    out.servers = std::vector<std::string>{};  // as written for automatic DNS by older data
    return out;
  }
  if (!servers->is_array()) return out;
  std::vector<std::string> list;
  for (const SortedJson& s : *servers) {
    if (!s.is_string()) return out;
    list.push_back(s.get<std::string>());
  }
  if (dns_servers_allowed(list)) out.servers = std::move(list);
  return out;
}

}  // namespace

const std::array<DnsProvider, 3>& dns_providers() {
  static constexpr std::array<DnsProvider, 3> kProviders = {{
      {"cloudflare", "Cloudflare", "1.1.1.1", "1.0.0.1"},
      {"google", "Google", "8.8.8.8", "8.8.4.4"},
      {"quad9", "Quad9", "9.9.9.9", "149.112.112.112"},
  }};
  return kProviders;
}

bool dns_server_allowed(std::string_view server) {
  if (server.size() > kMaxServerText) return false;
  const auto a = parse_ipv4(server);
  if (!a) return false;
  for (const DnsProvider& p : dns_providers()) {
    if (server == p.primary || server == p.secondary) return true;
  }
  return is_private_ipv4(*a) || ((*a)[0] == 169 && (*a)[1] == 254);
}

bool dns_servers_allowed(const std::vector<std::string>& servers) {
  return servers.size() <= kMaxServers &&
         std::all_of(servers.begin(), servers.end(), [](const std::string& s) { return dns_server_allowed(s); });
}

Status set_dns_provider(platform::Machine& machine, const Guarded<Store>::Lock& store, std::string_view choice,
                        const DnsChanger& change_dns) {
  const auto& providers = dns_providers();
  const auto provider =
      std::find_if(providers.begin(), providers.end(), [&](const DnsProvider& p) { return p.id == choice; });
  if (provider == providers.end()) return fail("DNS desconhecido.");
  const ConnectionInfo connection = probe_active_adapter(machine);
  if (connection.kind == "offline") return fail("Sem conexão com a internet agora.");

  const std::string key(kDnsBackupKey);
  const bool existed = store->backups.contains(key);
  if (!existed) {
    SortedJson data = SortedJson::object();
    data["interfaceIndex"] = connection.interfaceIndex;
    data["servers"] = connection.dnsAuto ? std::vector<std::string>{} : connection.dns;
    store->backups[key] = Backup{platform::unix_seconds(machine.clock().now()), std::move(data)};
  }
  if (auto changed =
          change_dns(connection.interfaceIndex, {std::string(provider->primary), std::string(provider->secondary)});
      !changed) {
    if (!existed) store->backups.erase(key);
    return changed;
  }
  return save_store(machine.files(), *store);
}

Status restore_dns(platform::Machine& machine, const Guarded<Store>::Lock& store, const DnsChanger& change_dns) {
  const std::string key(kDnsBackupKey);
  const auto backup = store->backups.find(key);
  if (backup == store->backups.end()) return {};
  const DnsBackupData data = read_dns_backup(backup->second.data);

  std::optional<std::pair<std::uint32_t, std::vector<std::string>>> change;
  if (data.interface_index) {
    const std::vector<NetAdapter> adapters = list_ipv4_adapters(machine.net());
    const bool present = std::any_of(adapters.begin(), adapters.end(),
                                     [&](const NetAdapter& a) { return a.if_index == *data.interface_index; });
    if (present) change.emplace(*data.interface_index, data.servers.value_or(std::vector<std::string>{}));
  } else {
    const ConnectionInfo connection = probe_active_adapter(machine);
    if (connection.kind == "offline") return fail("Sem conexão com a internet agora.");
    change.emplace(connection.interfaceIndex, std::vector<std::string>{});
  }
  if (change) {
    if (auto changed = change_dns(change->first, std::move(change->second)); !changed) return changed;
  }
  store->backups.erase(key);
  return save_store(machine.files(), *store);
}

}  // namespace quorvel
