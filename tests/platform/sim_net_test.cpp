/*
 * Builds simulated PCs from JSON descriptions and checks what their network calls report: name
 * lookups, UDP and ICMP echoes, adapters, DNS servers and WLAN settings. Most cases start from
 * network() and go through pc->net(), so a value in the description can be followed to the answer
 * it causes. The DNS responder is tested apart, on raw message bytes. The last two cases follow
 * state that shows in more than one place: DNS servers in the adapter list and the registry, WLAN
 * settings in a second SimMachine on the same folder.
 */
#include "platform/sim/sim_net.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "common/utf.hpp"
#include "platform/sim/sim_dns.hpp"
#include "platform/sim/sim_network.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace inet = platform::inet;

TEST(SimNet, RefusesAMachineFileItCannotRead) {
  struct Row {
    const char* name;
    json net;
    const char* message;
  };
  const Row rows[] = {
      {"an unknown failure switch", {{"fail", {{"ping", 5}}}}, "machine file: net.fail: unknown call ping"},
      {"a host that is not an address",
       {{"hosts", {{"a.example", "999.1.1.1"}}}},
       "machine file: net.hosts.a.example: not an IP address: 999.1.1.1"},
      {"a target keyed by a name",
       {{"targets", {{"a.example", json::object()}}}},
       "machine file: net.targets.a.example: the key must be an IPv4 address"},
      {"a loss over 100",
       {{"targets", {{"10.0.0.1", {{"loss_pct", 101}}}}}},
       "machine file: net.targets.10.0.0.1.loss_pct: must be 0 to 100"},
      {"an adapter without an index",
       {{"adapters", {{{"name", "Ethernet"}}}}},
       "machine file: net.adapters[0]: needs if_index"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Opening has to throw, and the whole text is compared, so the path to the bad entry, down to
    // an array index as in net.adapters[0], is part of what callers can rely on.
    try {
      (void)testing::make_test_machine({{"net", row.net}});
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), row.message);
    }
  }
}

json network() {
  return {{"net",
           {{"adapters",
             {{{"guid", "{E}"},
               {"name", "Ethernet"},
               {"if_index", 12},
               {"gateways", {"192.168.0.1"}},
               {"dns", {"192.168.0.1"}}}}},
            {"hosts", {{"Echo.Example", {"fe80::1", "10.9.0.1"}}}},
            {"targets",
             {{"10.9.0.1", {{"latency_ms", 15}, {"udp_echo", {7770}}}},
              {"10.9.0.2", {{"icmp", false}, {"resolver", {{"latency_ms", 2}}}}}}}}}};
}

TEST(SimNet, ResolvesFromItsHostsTable) {
  auto pc = testing::make_test_machine(network());
  // The table spells the name Echo.Example, so this lookup also proves that case is ignored. The
  // addresses come back in table order, the IPv6 one first.
  auto both = pc->net().resolve("echo.example", 7770);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].family, inet::FAMILY_IPV6);
  EXPECT_EQ((*both)[1], (platform::IpAddress{inet::FAMILY_IPV4, {10, 9, 0, 1}}));
  // A literal address needs no hosts entry and resolves to itself, while an unknown name is an
  // error and not an empty list.
  EXPECT_EQ(pc->net().resolve("10.1.2.3", 0)->front().bytes, (std::vector<std::uint8_t>{10, 1, 2, 3}));
  EXPECT_EQ(pc->net().resolve("nowhere.example", 0).error().code, inet::WSAHOST_NOT_FOUND);
}

TEST(SimNet, EchoesComeBackWithTheirLatencyAndNothingElseAnswers) {
  auto pc = testing::make_test_machine(network());
  auto socket = std::move(*pc->net().open_udp());
  ASSERT_TRUE(socket->bind({0, 0, 0, 0}, 0));
  ASSERT_TRUE(socket->connect({10, 9, 0, 1}, 7770));
  ASSERT_TRUE(socket->set_receive_timeout(1000ms));
  const std::vector<std::uint8_t> payload = {'o', 'i'};
  // Taken before the send, so that the whole 15 ms of latency falls inside the measured span. Only
  // a lower bound is checked, because a busy host can add any delay.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(socket->send(payload));
  std::vector<std::uint8_t> buffer(16);
  ASSERT_EQ(socket->receive(buffer), 2u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);

  // A port the address does not echo on, and an address nobody answers: the wait times out.
  for (const auto& [address, port] : {std::pair{platform::Ipv4{10, 9, 0, 1}, std::uint16_t{7771}},
                                      std::pair{platform::Ipv4{203, 0, 113, 5}, std::uint16_t{7770}}}) {
    auto other = std::move(*pc->net().open_udp());
    ASSERT_TRUE(other->connect(address, port));
    ASSERT_TRUE(other->set_receive_timeout(50ms));
    // Sending succeeds even where nobody will answer; the silence shows only in the receive that
    // follows.
    ASSERT_TRUE(other->send(payload));
    EXPECT_EQ(other->receive(buffer).error().code, inet::WSAETIMEDOUT);
  }

  // Only loopback addresses are this PC's own.
  EXPECT_EQ(std::move(*pc->net().open_udp())->bind({192, 168, 0, 10}, 0).error().code, inet::WSAEADDRNOTAVAIL);
}

TEST(SimNet, IcmpEchoAnswersOnlyWhereATargetDoes) {
  auto pc = testing::make_test_machine(network());
  auto icmp = std::move(*pc->net().open_icmp());
  const std::vector<std::uint8_t> data(32, 'F');
  const platform::IcmpEcho answered = icmp->send_echo({10, 9, 0, 1}, data, 1000ms);
  EXPECT_EQ(answered.replies, 1u);
  EXPECT_EQ(answered.status, 0u);
  EXPECT_GE(answered.round_trip_ms, 15u);
  // A target with ICMP off and an address without a target look the same to the caller: no replies
  // and a timeout status.
  for (const platform::Ipv4 silent : {platform::Ipv4{10, 9, 0, 2}, platform::Ipv4{203, 0, 113, 5}}) {
    const platform::IcmpEcho lost = icmp->send_echo(silent, data, 40ms);
    EXPECT_EQ(lost.replies, 0u);
    EXPECT_EQ(lost.status, inet::IP_REQ_TIMED_OUT);
  }
}

TEST(SimNet, ResolverAnswers) {
  const std::map<std::string, std::vector<std::string>> hosts = {{"www.exemplo.com", {"10.9.0.1"}}};
  // A 12-byte header (id 0x1234, recursion desired, one question), then the name as
  // length-prefixed labels closed by a zero, then type 1 (A) and class 1 (IN): 33 bytes in all.
  const std::vector<std::uint8_t> query = {0x12, 0x34, 0x01, 0x00, 0,   1,   0,   0,   0,   0,   0,
                                           0,    3,    'W',  'W',  'W', 7,   'e', 'x', 'e', 'm', 'p',
                                           'l',  'o',  3,    'c',  'o', 'm', 0,   0,   1,   0,   1};
  std::string name;
  const auto answer = platform::sim::sim_dns_answer(query, hosts, name);
  ASSERT_TRUE(answer);
  // The query spells WWW in capitals; the name handed back is in lower case, as in the hosts
  // table.
  EXPECT_EQ(name, "www.exemplo.com");
  EXPECT_EQ((*answer)[0], 0x12);
  EXPECT_EQ((*answer)[2], 0x81);  // a response, recursion desired
  EXPECT_EQ((*answer)[3], 0x80);  // recursion available, no error
  EXPECT_EQ((*answer)[7], 1);     // one address
  // The answer record comes last and ends with its data, so the final four bytes are the address.
  EXPECT_EQ(std::vector<std::uint8_t>(answer->end() - 4, answer->end()), (std::vector<std::uint8_t>{10, 9, 0, 1}));

  std::vector<std::uint8_t> response = query;
  response[2] |= 0x80;
  EXPECT_FALSE(platform::sim::sim_dns_answer(response, hosts, name));
  std::vector<std::uint8_t> aaaa = query;
  // Index 30 of 33 is the low byte of the question type, and 28 asks for AAAA. The host has only
  // an IPv4 address, so a reply still comes, with an answer count of 0.
  aaaa[aaaa.size() - 3] = 28;
  EXPECT_EQ((*platform::sim::sim_dns_answer(aaaa, hosts, name))[7], 0);
  EXPECT_FALSE(platform::sim::sim_dns_answer({0x12, 0x34}, hosts, name));
}

// Opens the key anew on each call, so it sees changes made in between. The two markers keep a
// missing key or value apart from an empty one: a result of "" means the value exists.
std::string registry_text(platform::sim::SimMachine& pc, const char* name) {
  auto key = pc.registry().open_key(platform::RegistryHive::HKEY_LOCAL_MACHINE,
                                    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{E}",
                                    platform::reg::KEY_READ);
  if (!key) return "<no key>";
  auto value = (*key)->query_value(name);
  if (!value) return "<no value>";
  std::string text = utf16le_bytes_to_utf8_lossy(std::string(value->data.begin(), value->data.end()));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

TEST(SimNet, TheRegistryFollowsTheDnsState) {
  auto pc = testing::make_test_machine(network());
  EXPECT_EQ(registry_text(*pc, "NameServer"), "");
  EXPECT_EQ(registry_text(*pc, "DhcpNameServer"), "192.168.0.1");
  pc->set_admin(true);
  const auto run = [&](std::string script) {
    return platform::sim::dns_script(*pc, script + " -ErrorAction Stop; Clear-DnsClientCache");
  };
  ASSERT_EQ(run("Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses '1.1.1.1','1.0.0.1'")->exit_code, 0u);
  EXPECT_EQ(registry_text(*pc, "NameServer"), "1.1.1.1,1.0.0.1");
  // The two static servers take the place of the one from DHCP and are not added to it; the reset
  // below brings that one back.
  EXPECT_EQ(pc->net().ipv4_adapters()->front().dns_servers.size(), 2u);
  ASSERT_EQ(run("Set-DnsClientServerAddress -InterfaceIndex 12 -ResetServerAddresses")->exit_code, 0u);
  EXPECT_EQ(registry_text(*pc, "NameServer"), "");
  EXPECT_EQ(pc->net().ipv4_adapters()->front().dns_servers.size(), 1u);
}

TEST(SimNet, WlanSettingsLastWhileTheirHandleAndItsProcessDo) {
  namespace wlan = platform::wlan;
  constexpr const char* kWifi = "{C1E84B07-2F6D-4E39-8B5A-91D7E6A0C2F3}";
  {
    // With only an if_type 6 adapter there is nothing for the WLAN service to manage, so opening
    // the client fails instead of giving an empty list.
    auto wired = testing::make_test_machine(
        {{"net", {{"adapters", {{{"guid", "{E}"}, {"name", "Ethernet"}, {"if_index", 12}, {"if_type", 6}}}}}}});
    const auto client = wired->net().open_wlan(wlan::CLIENT_VERSION_2);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().code, wlan::ERROR_SERVICE_NOT_ACTIVE);
  }
  auto pc = testing::make_test_machine(
      {{"net",
        {{"adapters",
          {{{"guid", kWifi}, {"name", "Wi-Fi"}, {"description", "Intel(R) Wi-Fi 6 AX201 160MHz"}, {"if_index", 18},
            {"if_type", 71}, {"up", true}},
           {{"guid", "{D}"}, {"name", "Wi-Fi 2"}, {"if_index", 19}, {"if_type", 71}, {"up", false}}}}}}});
  auto client = pc->net().open_wlan(wlan::CLIENT_VERSION_2);
  ASSERT_TRUE(client);
  const auto interfaces = (*client)->enum_interfaces();
  ASSERT_TRUE(interfaces);
  ASSERT_EQ(interfaces->size(), 2u);
  EXPECT_EQ((*interfaces)[0].description, "Intel(R) Wi-Fi 6 AX201 160MHz");
  EXPECT_EQ((*interfaces)[0].state, wlan::wlan_interface_state_connected);
  EXPECT_EQ((*interfaces)[1].state, wlan::wlan_interface_state_disconnected);
  EXPECT_EQ((*client)->set_interface("{X}", wlan::wlan_intf_opcode_background_scan_enabled, false).error().code,
            platform::win::ERROR_INVALID_PARAMETER);

  ASSERT_TRUE((*client)->set_interface(kWifi, wlan::wlan_intf_opcode_background_scan_enabled, false));
  ASSERT_TRUE((*client)->set_interface(kWifi, wlan::wlan_intf_opcode_media_streaming_mode, true));
  // Another process of the PC sees them.
  platform::sim::SimOptions reopened;
  // The folder the first PC keeps its state in; opening it again joins that PC instead of creating
  // a new one.
  reopened.state_dir = pc.dir.path() / "pc";
  auto other = platform::sim::SimMachine::open(std::move(reopened));
  // The setting is an optional, so this passes only for a stored false. A setting that was never
  // made would be nullopt and fail.
  EXPECT_EQ(other->sim_net().wlan_setting(kWifi, wlan::wlan_intf_opcode_background_scan_enabled), false);
  EXPECT_EQ(other->sim_net().wlan_setting(kWifi, wlan::wlan_intf_opcode_media_streaming_mode), true);
  // Only the client goes away here, pc stays open, so closing the handle is enough by itself to
  // drop the setting.
  client->reset();  // WlanCloseHandle
  EXPECT_EQ(other->sim_net().wlan_setting(kWifi, wlan::wlan_intf_opcode_background_scan_enabled), std::nullopt);

  // What a process that has ended set (a host process id that no longer runs) counts for nothing.
  const pid_t child = ::fork();
  // _exit skips destructors and exit handlers, so the child cannot touch the state it shares with
  // the running test.
  if (child == 0) ::_exit(0);
  // A failed fork returns -1, which waitpid would take as any child. The wait itself is needed
  // too: until it is reaped, an ended child keeps its process id and could pass for running.
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  // The entry matches the adapter and opcode asked for below, so only its dead host_pid can rule
  // it out.
  const json dead = {{"next_handle", 9},
                     {"settings",
                      {{{"guid", kWifi}, {"opcode", 2}, {"value", false}, {"host_pid", child}, {"handle", 8}}}}};
  pc->state().write("wlan.json", dead.dump());
  EXPECT_EQ(pc->sim_net().wlan_setting(kWifi, wlan::wlan_intf_opcode_background_scan_enabled), std::nullopt);
}

}  // namespace
}  // namespace quorvel
