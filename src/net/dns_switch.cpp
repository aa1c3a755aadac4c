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

// What a DNS backup says. The interface is the one recorded, whether or not it is an adapter
// of the PC now: the change is undone there or not at all. Its servers are checked by the
// caller, as the elevated operation would check them.
struct DnsBackupData {
  std::uint32_t interface_index = 0;  // the low 32 bits of a non-negative integer; else 0
  std::vector<std::string> servers;   // the text items, in order; empty: automatic DNS
};

DnsBackupData read_dns_backup(const SortedJson& data) {
  DnsBackupData out;
  if (!data.is_object()) return out;
  if (const auto index = data.find("interfaceIndex"); index != data.end() && index->is_number_unsigned()) {
    out.interface_index = static_cast<std::uint32_t>(index->get<std::uint64_t>());
  }
  if (const auto servers = data.find("servers"); servers != data.end() && servers->is_array()) {
    for (const SortedJson& s : *servers) {
      if (s.is_string()) out.servers.push_back(s.get<std::string>());
    }
  }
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
    // On disk before the servers change: a program ended while the elevation prompt is open
    // still knows what to put back.
    if (auto saved = save_store(machine.files(), *store); !saved) {
      store->backups.erase(key);
      return saved;
    }
  }
  if (auto changed =
          change_dns(connection.interfaceIndex, {std::string(provider->primary), std::string(provider->secondary)});
      !changed) {
    if (!existed) {
      store->backups.erase(key);
      // Should this save fail, the record stays on disk, and restoring it sets again what is there.
      (void)save_store(machine.files(), *store);
    }
    return changed;
  }
  return save_store(machine.files(), *store);
}

Status restore_dns(platform::Machine& machine, const Guarded<Store>::Lock& store, const DnsChanger& change_dns) {
  const std::string key(kDnsBackupKey);
  const auto backup = store->backups.find(key);
  if (backup == store->backups.end()) return {};
  DnsBackupData data = read_dns_backup(backup->second.data);
  // The elevated operation would refuse these too, after the prompt: the answer is known now.
  if (!dns_servers_allowed(data.servers)) return fail("Endereço de DNS inválido.");
  if (auto changed = change_dns(data.interface_index, std::move(data.servers)); !changed) return changed;
  store->backups.erase(key);
  return save_store(machine.files(), *store);
}

}  // namespace quorvel
