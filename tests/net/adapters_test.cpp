/*
 * Checks how one adapter entry of the system becomes a NetAdapter, which adapter is picked as the
 * active connection, and what net_status builds from that. The conversion is called directly on
 * entries changed row by row. The choice is tested on a simulated PC seeded with JSON from
 * ethernet, wifi and vpn, and compared as compact JSON text. net_status also looks into the Store
 * and the WifiMatch, each behind its own lock, and the last test holds the Store's lock in one
 * thread while another asks for the status.
 */
#include "net/adapters.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/utf.hpp"
#include "net/dns_switch.hpp"
#include "net/net_status.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using platform::AdapterAddresses;
using platform::IpAddress;

// The leading number is the Windows address family: 2 for IPv4, 23 for IPv6.
IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return {2, {a, b, c, d}}; }
IpAddress v6_link_local() {
  IpAddress out{23, std::vector<std::uint8_t>(16)};
  // Builds fe80::1; the bytes not set here are zero from the vector's constructor.
  out.bytes[0] = 0xFE;
  out.bytes[1] = 0x80;
  out.bytes[15] = 1;
  return out;
}

TEST(NetAdapter, ReadsOneSystemEntry) {
  AdapterAddresses base;
  base.adapter_name = "{GUID}";
  base.friendly_name = u"Ethernet";
  base.if_index = 12;
  base.if_type = 6;
  // 1 means that the adapter is up; the last row sets 2 to get one that is down.
  base.oper_status = 1;

  struct Row {
    const char* name;
    // Changes a copy of the base entry before it is converted, so each row states only what
    // differs.
    std::function<void(AdapterAddresses&)> change;
    std::function<void(const NetAdapter&)> check;
  };
  const Row rows[] = {
      {"the texts as they are", [](AdapterAddresses&) {},
       [](const NetAdapter& a) {
         EXPECT_EQ(a.name, "{GUID}");
         EXPECT_EQ(a.friendly_name, "Ethernet");
         EXPECT_TRUE(a.up);
         EXPECT_EQ(a.if_index, 12u);
       }},
      {"a name that is not UTF-8 is empty", [](AdapterAddresses& r) { r.adapter_name = "{\xff}"; },
       [](const NetAdapter& a) { EXPECT_EQ(a.name, ""); }},
      {"a friendly name with an unpaired surrogate is empty",
       [](AdapterAddresses& r) { r.friendly_name = std::u16string(u"Wi-Fi ") + char16_t(0xD800); },
       [](const NetAdapter& a) { EXPECT_EQ(a.friendly_name, ""); }},
      {"a friendly name beyond ASCII", [](AdapterAddresses& r) { r.friendly_name = u"Conexão Local"; },
       [](const NetAdapter& a) { EXPECT_EQ(a.friendly_name, "Conexão Local"); }},
      {"only IPv4 DNS servers, in order",
       [](AdapterAddresses& r) {
         // The IPv6 server comes first, to show that it is skipped and does not end the list.
         r.dns_servers = {v6_link_local(), v4(192, 168, 0, 1), v4(1, 1, 1, 1)};
       },
       [](const NetAdapter& a) {
         EXPECT_EQ(a.dns, (std::vector<platform::Ipv4>{{192, 168, 0, 1}, {1, 1, 1, 1}}));
       }},
      {"the larger link speed",
       [](AdapterAddresses& r) {
         // The two directions may differ and the larger one is kept, here the transmit speed.
         r.transmit_link_speed = 866'700'000;
         r.receive_link_speed = 780'000'000;
       },
       [](const NetAdapter& a) { EXPECT_EQ(a.link_speed, 866'700'000u); }},
      {"the first gateway when it is IPv4",
       [](AdapterAddresses& r) {
         r.gateways = {v4(192, 168, 0, 1), v6_link_local()};
       },
       [](const NetAdapter& a) {
         EXPECT_EQ(a.gateway, (platform::Ipv4{192, 168, 0, 1}));
       }},
      {"no gateway when the first one is IPv6",
       [](AdapterAddresses& r) {
         // Only the first gateway counts: the IPv4 address behind it is not looked for, so the
         // adapter has none.
         r.gateways = {v6_link_local(), v4(192, 168, 0, 1)};
       },
       [](const NetAdapter& a) { EXPECT_FALSE(a.gateway); }},
      {"down", [](AdapterAddresses& r) { r.oper_status = 2; }, [](const NetAdapter& a) { EXPECT_FALSE(a.up); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AdapterAddresses raw = base;
    row.change(raw);
    row.check(net_adapter_from(raw));
  }
}

// Keys in extra replace those of the usual adapter and the rest stay, so {"up", false} changes
// that one field.
json ethernet(json extra = json::object()) {
  json a = {{"guid", "{E}"},
            {"name", "Ethernet"},
            {"if_index", 12},
            {"if_type", 6},
            {"up", true},
            {"link_speed", 1000000000},
            {"gateways", {"192.168.0.1"}},
            {"dns", {"192.168.0.1"}}};
  // A list is replaced as a whole, not joined: new gateways take the place of the usual one.
  a.update(extra);
  return a;
}
json wifi(json extra = json::object()) {
  // The speeds differ by direction. The larger, 866700000 bits per second, becomes 866 Mbps in the
  // expected JSON, with the fraction dropped.
  json a = {{"guid", "{W}"},
            {"name", "Wi-Fi"},
            {"if_index", 18},
            {"if_type", 71},
            {"up", true},
            {"link_speed", {{"tx", 866700000}, {"rx", 780000000}}},
            {"gateways", {"192.168.1.1"}},
            {"dns", {"192.168.1.1"}}};
  a.update(extra);
  return a;
}
// Has no gateway, so it can be chosen only through the best route and not by the search for an
// adapter with a gateway.
json vpn(json extra = json::object()) {
  json a = {{"guid", "{V}"},           {"name", "ProtonVPN"},       {"if_index", 24},     {"if_type", 53}, {"up", true},
            {"link_speed", 100000000}, {"gateways", json::array()}, {"dns", {"10.2.0.1"}}};
  a.update(extra);
  return a;
}

TEST(ActiveAdapter, ChoosesTheConnectionThatCarriesTheTraffic) {
  struct Row {
    const char* name;
    json net;
    const char* expected;  // the connection's JSON
  };
  // The adapter of the best route wins, even when down or without a gateway. When there is no such
  // route, or its index matches no adapter, the first one up with an IPv4 gateway is taken, and
  // failing that the answer is offline. A speed of 0 or of the largest 64-bit number counts as
  // unknown and gives null.
  const Row rows[] = {
      {"the first adapter up with a gateway",
       {{"adapters", {wifi({{"up", false}}), ethernet()}}},
       R"({"kind":"ethernet","adapter":"Ethernet","linkMbps":1000,"gateway":"192.168.0.1","dns":["192.168.0.1"],"dnsAuto":true,"interfaceIndex":12})"},
      {"the best route's adapter even when another is up with a gateway",
       {{"adapters", {ethernet(), vpn()}}, {"best_interface", 24}},
       R"({"kind":"other","adapter":"ProtonVPN","linkMbps":100,"gateway":null,"dns":["10.2.0.1"],"dnsAuto":true,"interfaceIndex":24})"},
      {"the best route's adapter even when it is down",
       {{"adapters", {ethernet(), wifi({{"up", false}})}}, {"best_interface", 18}},
       R"({"kind":"wifi","adapter":"Wi-Fi","linkMbps":866,"gateway":"192.168.1.1","dns":["192.168.1.1"],"dnsAuto":true,"interfaceIndex":18})"},
      {"no best route: the first up with a gateway",
       {{"adapters", {vpn(), wifi()}}, {"best_interface", {{"fail", 1231}}}},
       R"({"kind":"wifi","adapter":"Wi-Fi","linkMbps":866,"gateway":"192.168.1.1","dns":["192.168.1.1"],"dnsAuto":true,"interfaceIndex":18})"},
      {"a best route to an index that is not an IPv4 adapter",
       {{"adapters", {wifi()}}, {"best_interface", 99}},
       R"({"kind":"wifi","adapter":"Wi-Fi","linkMbps":866,"gateway":"192.168.1.1","dns":["192.168.1.1"],"dnsAuto":true,"interfaceIndex":18})"},
      {"without a best route, an adapter whose first gateway is IPv6 does not qualify",
       {{"adapters", {ethernet({{"gateways", {"fe80::1", "192.168.0.1"}}})}}, {"best_interface", {{"fail", 1231}}}},
       R"({"kind":"offline","adapter":"","linkMbps":null,"gateway":null,"dns":[],"dnsAuto":false,"interfaceIndex":0})"},
      {"nothing up with a gateway and no route",
       {{"adapters", {ethernet({{"up", false}}), vpn()}}},
       R"({"kind":"offline","adapter":"","linkMbps":null,"gateway":null,"dns":[],"dnsAuto":false,"interfaceIndex":0})"},
      {"the adapter list cannot be read",
       {{"adapters", {ethernet()}}, {"fail", {{"adapters", 8}}}},
       R"({"kind":"offline","adapter":"","linkMbps":null,"gateway":null,"dns":[],"dnsAuto":false,"interfaceIndex":0})"},
      {"an unknown link speed",
       {{"adapters", {ethernet({{"link_speed", 18446744073709551615ULL}})}}},
       R"({"kind":"ethernet","adapter":"Ethernet","linkMbps":null,"gateway":"192.168.0.1","dns":["192.168.0.1"],"dnsAuto":true,"interfaceIndex":12})"},
      {"no link speed",
       {{"adapters", {ethernet({{"link_speed", 0}})}}},
       R"({"kind":"ethernet","adapter":"Ethernet","linkMbps":null,"gateway":"192.168.0.1","dns":["192.168.0.1"],"dnsAuto":true,"interfaceIndex":12})"},
      {"servers set by hand",
       {{"adapters", {ethernet({{"static_dns", {"1.1.1.1", "1.0.0.1"}}})}}},
       R"({"kind":"ethernet","adapter":"Ethernet","linkMbps":1000,"gateway":"192.168.0.1","dns":["1.1.1.1","1.0.0.1"],"dnsAuto":false,"interfaceIndex":12})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pc = testing::make_test_machine({{"net", row.net}});
    // Comparing text also fixes the order of the keys and shows missing values as null.
    EXPECT_EQ(dump_compact(to_json(probe_active_adapter(*pc))), row.expected);
  }
}

TEST(ActiveAdapter, AutomaticDnsFollowsTheNameServerValue) {
  struct Row {
    const char* name;
    // The type is kept with the bytes, so that a row can store a value that is not a string.
    std::optional<platform::RegistryValue> name_server;  // none: the value deleted
    bool automatic;
  };
  // A REG_SZ is stored as UTF-16LE with a closing zero of two bytes, so even the empty text has
  // two bytes of data.
  const auto sz = [](std::string_view text) {
    std::string bytes = utf8_to_utf16le_bytes(text);
    bytes.append(2, '\0');
    return platform::RegistryValue{platform::reg::REG_SZ, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  };
  // Only a string with something besides blanks means servers set by hand. Blank text, another
  // type and a missing value all count as automatic.
  const Row rows[] = {
      {"servers in the value", sz("192.168.0.10"), false},
      {"an empty value", sz(""), true},
      {"only blanks", sz("   "), true},
      {"a DWORD value", platform::RegistryValue{platform::reg::REG_DWORD, {1, 0, 0, 0}}, true},
      {"no value", std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pc = testing::make_test_machine({{"net", {{"adapters", {ethernet()}}}}});
    // Comes before the key is opened, because writing under HKEY_LOCAL_MACHINE takes administrator
    // rights.
    pc->set_admin(true);
    // The last part of the path is the guid that ethernet gives its adapter, which is how the
    // probe finds this key.
    auto key = pc->registry().create_key(platform::RegistryHive::HKEY_LOCAL_MACHINE,
                                         "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{E}",
                                         platform::reg::KEY_ALL_ACCESS);
    ASSERT_TRUE(key);
    if (row.name_server) {
      ASSERT_TRUE((*key)->set_value("NameServer", row.name_server->type, row.name_server->data));
    } else {
      // The deletion has to succeed, so the seeded adapter must come with a NameServer value.
      ASSERT_TRUE((*key)->delete_value("NameServer"));
    }
    EXPECT_EQ(probe_active_adapter(*pc).dnsAuto, row.automatic);
  }
}

TEST(NetStatus, AnswersEveryPartOnItsOwn) {
  auto pc = testing::make_test_machine({{"net", {{"adapters", {ethernet()}}, {"delivery_mode", "Internet"}}}});
  Guarded<Store> store(default_store());
  Guarded<WifiMatch> wifi;

  EXPECT_EQ(dump_compact(to_json(net_status(*pc, store, wifi))),
            R"({"connection":{"kind":"ethernet","adapter":"Ethernet","linkMbps":1000,"gateway":"192.168.0.1",)"
            R"("dns":["192.168.0.1"],"dnsAuto":true,"interfaceIndex":12},"deliveryMode":"Internet","dnsChanged":false,)"
            R"("wifiMatchActive":false})");

  // The lock is a temporary and ends with this statement; held any longer, the net_status call
  // below would wait for it. Having an entry under this key is enough, even with empty data.
  store.lock()->backups[std::string(kDnsBackupKey)] = Backup{1, SortedJson::object()};
  wifi.lock()->active = true;
  const NetStatus changed = net_status(*pc, store, wifi);
  EXPECT_TRUE(changed.dnsChanged);
  EXPECT_TRUE(changed.wifiMatchActive);
}

TEST(NetStatus, DeliveryModeIsReportedOnlyWhenItLooksLikeOne) {
  struct Row {
    const char* name;
    json mode;  // null: the cmdlet is missing
    std::optional<std::string> expected;
  };
  // The limit lies between 29 and 30 bytes: longer output is not taken for a mode, and neither is
  // blank output or a failed command.
  const Row rows[] = {
      {"a mode", "LAN", "LAN"},
      {"29 bytes", std::string(29, 'x'), std::string(29, 'x')},
      {"30 bytes", std::string(30, 'x'), std::nullopt},
      {"blank output", "   ", std::nullopt},
      {"the cmdlet fails", nullptr, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pc = testing::make_test_machine({{"net", {{"delivery_mode", row.mode}}}});
    EXPECT_EQ(read_delivery_mode(*pc), row.expected);
  }
}

TEST(NetStatus, WaitsForTheStoreOnlyForItsLookup) {
  auto pc = testing::make_test_machine({{"net", {{"adapters", {ethernet()}}}}});
  Guarded<Store> store(default_store());
  Guarded<WifiMatch> wifi;
  // A DNS change holding the Store across its prompt: the status waits, then answers.
  auto held = std::make_optional(store.lock());
  (*held)->backups[std::string(kDnsBackupKey)] = Backup{1, SortedJson::object()};
  // Atomic because one thread sets it while the other reads it. The plain answer needs no such
  // care, as it is read only after join.
  std::atomic<bool> answered{false};
  NetStatus answer;
  std::thread reader([&] {
    answer = net_status(*pc, store, wifi);
    answered = true;
  });
  // Gives the reader time to reach the lock. A slow start cannot fail the check below, since
  // answered is then still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(answered);
  // Releases the lock. It must come before join, which would otherwise wait for a thread that
  // waits for this lock.
  held.reset();
  reader.join();
  // The backup was added under the held lock, so finding it shows that the lookup took place in
  // the Store as the holder left it.
  EXPECT_TRUE(answer.dnsChanged);
}

}  // namespace
}  // namespace quorvel
