/*
 * Runs the DNS switch and its undo against a simulated PC and checks three things: the calls that
 * reach the changer, the backup in the store and the text of the state file. A first switch backs
 * up the adapter's hand-set servers, saves that backup and then calls the changer; a restore hands
 * the backup to the changer and drops it on success. The backup is the state both directions
 * share, and a second switch leaves it alone, so a restore leads back to the setup before the
 * first switch. The last test covers the addresses a change may set.
 */
#include "net/dns_switch.hpp"

#include <gtest/gtest.h>

#include "support/test_pc.hpp"

namespace quorvel {
namespace {

using nlohmann::json;

constexpr const char* kDataDir = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop";
constexpr const char* kStateFile = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.json";
// A save writes here first, so a write failure injected on this path makes the save fail. The name
// has to match the one the store builds inside kDataDir, or the injected failure would hit
// nothing.
constexpr const char* kTempFile = "C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.tmp";

// Builds an adapter that is up, with a router as gateway and DNS server. Keys in extra replace the
// defaults or are added, so {"up", false} takes it offline and "static_dns" marks servers set by
// hand.
json adapter(std::uint32_t index, const char* guid, json extra = json::object()) {
  json a = {{"guid", guid}, {"name", "Ethernet"},       {"if_index", index},           {"if_type", 6},
            {"up", true},   {"link_speed", 1000000000}, {"gateways", {"192.168.0.1"}}, {"dns", {"192.168.0.1"}}};
  a.update(extra);
  return a;
}

// One call to the changer. An empty server list asks for automatic DNS.
struct Change {
  std::uint32_t index;
  std::vector<std::string> servers;
  bool operator==(const Change&) const = default;
};

// A PC, its Store on the data folder, and a DNS changer that records what it was asked and
// answers what the test says (the elevated batch behind it is tested with the tweaks).
struct Dns {
  testing::TestPc pc;
  Guarded<Store> store;
  std::vector<Change> changes;
  Status answer;

  // The folder is created before the store is loaded, so that later saves have somewhere to go.
  // Loading writes no file, which is why a test that saves nothing still sees "<missing>".
  explicit Dns(json adapters) : pc(json{{"net", {{"adapters", std::move(adapters)}}}}) {
    EXPECT_TRUE(pc->files().create_dir_all(kDataDir));
    *store.lock() = load_store(*pc, kDataDir);
  }

  // The returned function captures this, so it must not outlive the fixture.
  DnsChanger changer() {
    return [this](std::uint32_t index, std::vector<std::string> servers) {
      // The call is recorded before the answer is given, so a refused change still shows up in
      // changes.
      changes.push_back({index, std::move(servers)});
      return answer;
    };
  }
  Status set(std::string_view choice) { return set_dns_provider(*pc, store.lock(), choice, changer()); }
  Status restore() { return restore_dns(*pc, store.lock(), changer()); }

  // Puts a backup in memory without saving it. The state file stays missing until the code under
  // test saves, which lets a test tell whether a save took place. The data passes through text
  // because the store keeps it in a different JSON type.
  void back_up(const json& data) {
    store.lock()->backups[std::string(kDnsBackupKey)] = Backup{5, SortedJson::parse(data.dump())};
  }
  // Returns a copy made under the lock, so the caller holds nothing that points into the store;
  // nullopt means that there is no DNS backup.
  std::optional<Backup> backup() {
    auto s = store.lock();
    const auto it = s->backups.find(std::string(kDnsBackupKey));
    return it == s->backups.end() ? std::nullopt : std::optional<Backup>(it->second);
  }
  std::string saved() { return pc->files().read(kStateFile).value_or("<missing>"); }
};

TEST(DnsSwitch, RefusesAnUnknownChoiceBeforeProbing) {
  // The capital in "Cloudflare" matters: choices are matched by exact case. The adapter is up, so
  // the refusal can't come from being offline.
  for (const char* choice : {"Cloudflare", "", "opendns"}) {
    SCOPED_TRACE(choice);
    Dns dns(json::array({adapter(12, "{E}")}));
    const Status s = dns.set(choice);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "DNS desconhecido.");
    EXPECT_TRUE(dns.changes.empty());
  }
}

TEST(DnsSwitch, RefusesWhileOffline) {
  // The sole adapter is down, which leaves no interface to switch and nothing to back up.
  Dns dns(json::array({adapter(12, "{E}", {{"up", false}})}));
  const Status s = dns.set("google");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "Sem conexão com a internet agora.");
  EXPECT_TRUE(dns.changes.empty());
  EXPECT_FALSE(dns.backup());
}

TEST(DnsSwitch, TheFirstSwitchKeepsWhatWasThere) {
  struct Row {
    const char* name;
    json adapter;
    const char* backup;
  };
  const Row rows[] = {
      {"automatic DNS", adapter(12, "{E}"), R"({"interfaceIndex":12,"servers":[]})"},
      {"a server set by hand", adapter(12, "{E}", {{"static_dns", {"192.168.0.1"}}}),
       R"({"interfaceIndex":12,"servers":["192.168.0.1"]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dns dns(json::array({row.adapter}));
    ASSERT_TRUE(dns.set("cloudflare"));
    EXPECT_EQ(dns.changes, (std::vector<Change>{{12, {"1.1.1.1", "1.0.0.1"}}}));
    ASSERT_TRUE(dns.backup());
    EXPECT_EQ(dns.backup()->data.dump(), row.backup);
    // The simulated clock's starting time, which the next test relies on to recognise the first
    // backup.
    EXPECT_EQ(dns.backup()->applied_at, 1709294400u);
    EXPECT_NE(dns.saved().find("\"net:dns\""), std::string::npos);
  }
}

TEST(DnsSwitch, ALaterSwitchKeepsTheFirstBackup) {
  Dns dns(json::array({adapter(12, "{E}", {{"static_dns", {"192.168.0.1"}}})}));
  ASSERT_TRUE(dns.set("cloudflare"));
  dns.pc.clock().advance(std::chrono::hours(1));
  ASSERT_TRUE(dns.set("quad9"));
  EXPECT_EQ(dns.changes.back(), (Change{12, {"9.9.9.9", "149.112.112.112"}}));
  EXPECT_EQ(dns.backup()->data.dump(), R"({"interfaceIndex":12,"servers":["192.168.0.1"]})");
  EXPECT_EQ(dns.backup()->applied_at, 1709294400u);
}

TEST(DnsSwitch, AFailedChangeLeavesTheStateAsItWas) {
  // From untouched: the backup just made goes again, from memory and from the file.
  Dns fresh(json::array({adapter(12, "{E}")}));
  fresh.answer = fail("Permissão de administrador negada.");
  const Status s = fresh.set("google");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "Permissão de administrador negada.");
  EXPECT_FALSE(fresh.backup());
  EXPECT_EQ(fresh.saved().find("net:dns"), std::string::npos) << fresh.saved();

  // From switched: the first backup stays.
  Dns switched(json::array({adapter(12, "{E}")}));
  // The adapter is on automatic DNS while the backup names a server, so a backup wrongly made
  // again would show an empty list here.
  switched.back_up({{"interfaceIndex", 12}, {"servers", {"192.168.0.1"}}});
  switched.answer = fail("O Windows não aceitou a troca de DNS.");
  ASSERT_FALSE(switched.set("google"));
  EXPECT_EQ(switched.backup()->data.dump(), R"({"interfaceIndex":12,"servers":["192.168.0.1"]})");
}

// The program may end while the elevation prompt is open: what to put back is on disk first.
TEST(DnsSwitch, TheFirstBackupIsSavedBeforeTheServersChange) {
  Dns dns(json::array({adapter(12, "{E}", {{"static_dns", {"192.168.0.1"}}})}));
  std::string saved_at_change;
  // Reads the state file at the moment the change is requested. A check after the call could not
  // tell a save made before the change from one made after it.
  const DnsChanger changer = [&](std::uint32_t, std::vector<std::string>) -> Status {
    saved_at_change = dns.saved();
    return {};
  };
  ASSERT_TRUE(set_dns_provider(*dns.pc, dns.store.lock(), "cloudflare", changer));
  // Parsed as a store rather than searched as text, so the file must be complete and readable at
  // that moment, not half written.
  const auto on_disk = parse_store(saved_at_change);
  ASSERT_TRUE(on_disk) << saved_at_change;
  ASSERT_TRUE(on_disk->backups.contains("net:dns"));
  EXPECT_EQ(on_disk->backups.at("net:dns").data.dump(), R"({"interfaceIndex":12,"servers":["192.168.0.1"]})");
}

TEST(DnsSwitch, ABackupThatCannotBeSavedChangesNothing) {
  Dns dns(json::array({adapter(12, "{E}")}));
  // The first backup has to reach the disk before the change. When that save fails, the changer is
  // not called and the new backup is taken out of memory again.
  dns.pc->sim_files().inject_failure(kTempFile, platform::sim::FileOp::write, 32);
  const Status s = dns.set("cloudflare");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "Não foi possível salvar o estado: O arquivo já está sendo usado por outro processo. (32)");
  EXPECT_TRUE(dns.changes.empty());
  EXPECT_FALSE(dns.backup());
}

TEST(DnsSwitch, ASaveFailureAfterALaterSwitchIsAnsweredAfterTheChange) {
  Dns dns(json::array({adapter(12, "{E}")}));
  // With a backup already present there is nothing to secure beforehand, so the save comes after
  // the change. An error from this path therefore does not mean that the servers are unchanged:
  // the changer ran once, and the backup stays for a restore.
  dns.back_up({{"interfaceIndex", 12}, {"servers", json::array()}});
  dns.pc->sim_files().inject_failure(kTempFile, platform::sim::FileOp::write, 32);
  const Status s = dns.set("cloudflare");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "Não foi possível salvar o estado: O arquivo já está sendo usado por outro processo. (32)");
  EXPECT_EQ(dns.changes.size(), 1u);
  EXPECT_TRUE(dns.backup());
}

TEST(DnsRestore, AddressesTheRecordedInterfaceWithTheRecordedServers) {
  // Interface 12 is active, 18 is present but down, and 40 does not exist. A restore goes by the
  // recorded index and does not look for the active adapter.
  const json present = json::array({adapter(12, "{E}"), adapter(18, "{W}", {{"up", false}})});
  struct Row {
    const char* name;
    json data;
    Change change;
  };
  // Damaged data falls back instead of failing: an unusable index becomes 0 and an unusable list
  // becomes automatic DNS. For the large index, 4294967308 - 4294967296 = 12.
  const Row rows[] = {
      {"servers set by hand", {{"interfaceIndex", 12}, {"servers", {"192.168.0.1"}}}, Change{12, {"192.168.0.1"}}},
      {"automatic DNS", {{"interfaceIndex", 12}, {"servers", json::array()}}, Change{12, {}}},
      {"an adapter that is no longer the active one",
       {{"interfaceIndex", 18}, {"servers", {"10.0.0.1"}}},
       Change{18, {"10.0.0.1"}}},
      {"an adapter that is not there now", {{"interfaceIndex", 40}, {"servers", {"192.168.0.1"}}},
       Change{40, {"192.168.0.1"}}},
      {"no servers key", {{"interfaceIndex", 12}}, Change{12, {}}},
      {"servers that are not a list", {{"interfaceIndex", 12}, {"servers", "192.168.0.1"}}, Change{12, {}}},
      {"an item that is not text is skipped",
       {{"interfaceIndex", 12}, {"servers", {"192.168.0.1", 7, "10.0.0.1"}}},
       Change{12, {"192.168.0.1", "10.0.0.1"}}},
      {"an index that is not a number", {{"interfaceIndex", "12"}, {"servers", {"192.168.0.1"}}},
       Change{0, {"192.168.0.1"}}},
      {"a negative index", {{"interfaceIndex", -6}, {"servers", {"192.168.0.1"}}}, Change{0, {"192.168.0.1"}}},
      {"an index beyond 32 bits: its low 32 bits", {{"interfaceIndex", 4294967308ULL}, {"servers", {"192.168.0.1"}}},
       Change{12, {"192.168.0.1"}}},
      {"data that is not an object", json::array({12, "192.168.0.1"}), Change{0, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dns dns(present);
    dns.back_up(row.data);
    ASSERT_TRUE(dns.restore());
    EXPECT_EQ(dns.changes, (std::vector<Change>{row.change}));
    EXPECT_FALSE(dns.backup());
    EXPECT_EQ(dns.saved().find("net:dns"), std::string::npos);
    // Shows that the file was written, so the missing key above comes from a save without the
    // backup and not from a file that was never made.
    EXPECT_NE(dns.saved(), "<missing>");
  }
}

// Servers the elevated operation refuses can't be put back: the user's own configuration is
// kept for a later try instead of being replaced by another.
TEST(DnsRestore, ServersNoChangeMaySetAreRefusedAndTheBackupStays) {
  struct Row {
    const char* name;
    json servers;
  };
  // The five 10.x addresses would pass one by one; their number is what fails. The last text
  // begins with an allowed address, so the whole string has to match, not just its start.
  const Row rows[] = {
      {"a public resolver of another provider", {"208.67.222.222"}},
      {"an address one digit off a provider's", {"8.8.8.9"}},
      {"five servers", {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}},
      {"text that is a command, not an address", {"1.1.1.1'; Remove-Item C:\\ -Recurse; '"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dns dns(json::array({adapter(12, "{E}")}));
    dns.back_up({{"interfaceIndex", 12}, {"servers", row.servers}});
    const Status s = dns.restore();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "Endereço de DNS inválido.");
    EXPECT_TRUE(dns.changes.empty());
    ASSERT_TRUE(dns.backup());
    EXPECT_EQ(dns.backup()->data["servers"].dump(), row.servers.dump());
    EXPECT_EQ(dns.saved(), "<missing>") << "nothing saved";
  }
}

TEST(DnsRestore, NothingToRestoreRunsNothing) {
  Dns dns(json::array({adapter(12, "{E}")}));
  // Having no backup counts as success, so a caller may restore without checking first.
  ASSERT_TRUE(dns.restore());
  EXPECT_TRUE(dns.changes.empty());
  EXPECT_EQ(dns.saved(), "<missing>");
}

TEST(DnsRestore, AFailedChangeKeepsTheBackup) {
  Dns dns(json::array({adapter(12, "{E}")}));
  dns.back_up({{"interfaceIndex", 12}, {"servers", {"192.168.0.1"}}});
  dns.answer = fail("Permissão de administrador negada.");
  const Status s = dns.restore();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "Permissão de administrador negada.");
  EXPECT_TRUE(dns.backup());
}

TEST(DnsRestore, SwitchTwiceThenRestoreBringsBackTheFirstConfiguration) {
  Dns dns(json::array({adapter(12, "{E}", {{"static_dns", {"192.168.0.1"}}})}));
  ASSERT_TRUE(dns.set("cloudflare"));
  ASSERT_TRUE(dns.set("google"));
  ASSERT_TRUE(dns.restore());
  // The third call carries the servers from before the first switch, not Cloudflare's. With the
  // backup gone, the next switch would record a new one.
  EXPECT_EQ(dns.changes.back(), (Change{12, {"192.168.0.1"}}));
  EXPECT_FALSE(dns.backup());
}

TEST(DnsServers, TheAllowList) {
  struct Row {
    const char* server;
    bool allowed;
  };
  const Row rows[] = {
      {"1.1.1.1", true},        {"1.0.0.1", true},       {"8.8.4.4", true},        {"149.112.112.112", true},
      {"192.168.0.1", true},    {"10.20.30.40", true},   {"172.31.255.255", true}, {"169.254.10.1", true},
      {"172.32.0.1", false},    {"172.15.0.1", false},   {"8.8.8.9", false},       {"208.67.222.222", false},
      {"08.8.8.8", false},      {"192.168.0.1 ", false}, {"192.168.0", false},     {"", false},
      {"192.168.000.1", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.server);
    EXPECT_EQ(dns_server_allowed(row.server), row.allowed);
  }
  // An empty list stands for automatic DNS and has to pass. Four servers is the upper limit.
  EXPECT_TRUE(dns_servers_allowed({}));
  EXPECT_TRUE(dns_servers_allowed({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}));
  EXPECT_FALSE(dns_servers_allowed({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}));
}

}  // namespace
}  // namespace quorvel
