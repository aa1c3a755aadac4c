// The network's contract. Nothing here sends a packet beyond 127.0.0.1: names are resolved from
// text that needs no query, and echoes and datagrams go to loopback only.

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "contract/contract_pc.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;
using namespace std::chrono_literals;

constexpr Ipv4 kLoopback = {127, 0, 0, 1};
constexpr std::uint32_t kAddressInUse = 10048;  // WSAEADDRINUSE

using Bytes = std::vector<std::uint8_t>;

// Copies the characters only, with no closing zero, so "pong" gives four bytes and a sent count
// can be compared with size().
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Takes 38 characters: two braces, 32 hex digits and four dashes. The length is tested first,
// which keeps front(), back() and every text[i] below in range, even for an empty text.
bool is_braced_guid(const std::string& text, bool upper_case_only) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    // Index 0 is the brace, so the groups of 8, 4, 4, 4 and 12 digits put the dashes at 9, 14, 19
    // and 24, and the last group fills 25 to 36.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (!upper_case_only && c >= 'a' && c <= 'f');
    if (dash ? c != '-' : !hex) return false;
  }
  return true;
}

// The length must agree with the family. EXPECT rather than ASSERT lets the caller's loop go on to
// the next address after a bad one.
void expect_well_formed(const IpAddress& address) {
  if (address.family == inet::FAMILY_IPV4) {
    EXPECT_EQ(address.bytes.size(), 4u);
  } else if (address.family == inet::FAMILY_IPV6) {
    EXPECT_EQ(address.bytes.size(), 16u);
  }
}

// Adds the socket helpers to Contract, which supplies machine_ and pc_. The helpers record their
// own failures and hand back an empty result, so a test only has to check the pointers before
// using them.
class NetContract : public Contract {
 protected:
  Net& net_ = machine_.net();

  // ASSERT_* returns void and can't be used in a function with a result, so a failed open is
  // recorded with ADD_FAILURE and answered as nullptr. Callers must test for it.
  std::unique_ptr<UdpSocket> open_udp() {
    auto socket = net_.open_udp();
    if (!socket) {
      ADD_FAILURE() << socket.error().text();
      return nullptr;
    }
    return std::move(*socket);
  }

  // Binds the socket to 127.0.0.1 on a port nobody holds (the seam doesn't say which port the
  // system would choose); answers the port.
  static std::uint16_t bind_loopback(UdpSocket& socket) {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
      // The remainder is 0 to 11999, so the port lies in 20000 to 31999 and fits 16 bits: a draw
      // of 25000 leaves 1000 and gives 21000. That stays below 49152, where Windows starts its
      // default dynamic ports.
      const auto port = static_cast<std::uint16_t>(20000 + random() % 12000);
      const auto bound = socket.bind(kLoopback, port);
      if (bound) return port;
      // Windows also keeps whole ranges of ports for itself and refuses them with WSAEACCES.
      if (bound.error().code != kAddressInUse && bound.error().code != win::WSAEACCES) {
        ADD_FAILURE() << bound.error().text();
        return 0;
      }
    }
    ADD_FAILURE() << "no free port on 127.0.0.1";
    return 0;
  }

  // Either pointer is null when its socket could not be opened, so tests assert both before using
  // the pair.
  struct Pair {
    std::unique_ptr<UdpSocket> a;
    std::unique_ptr<UdpSocket> b;
  };

  // Two sockets on loopback, each connected to the other, each waiting at most `wait`.
  Pair connected_pair(std::chrono::milliseconds wait) {
    Pair p{open_udp(), open_udp()};
    if (!p.a || !p.b) return p;
    // Both sockets are bound before either connects, because each connect needs the other's port.
    // The first keeps its port while the second searches, so the two ports differ.
    const std::uint16_t port_a = bind_loopback(*p.a);
    const std::uint16_t port_b = bind_loopback(*p.b);
    // Connecting a UDP socket sends nothing. It fixes the peer, which is why send and receive
    // below name no address, and it drops datagrams from anyone else.
    EXPECT_TRUE(p.a->connect(kLoopback, port_b));
    EXPECT_TRUE(p.b->connect(kLoopback, port_a));
    EXPECT_TRUE(p.a->set_receive_timeout(wait));
    EXPECT_TRUE(p.b->set_receive_timeout(wait));
    return p;
  }
};

TEST_F(NetContract, TheAdapterListHoldsTheLoopbackAdapterWithEveryFieldAsTheSystemKeepsIt) {
  const auto adapters = net_.ipv4_adapters();
  ASSERT_TRUE(adapters) << adapters.error().text();
  int loopbacks = 0;
  std::vector<std::uint32_t> indexes;
  for (const AdapterAddresses& a : *adapters) {
    SCOPED_TRACE(a.adapter_name);
    EXPECT_TRUE(is_braced_guid(a.adapter_name, false));
    EXPECT_FALSE(a.friendly_name.empty());
    // Interface indexes start at 1 in Windows, where 0 means that none is given.
    EXPECT_NE(a.if_index, 0u);
    EXPECT_GE(a.oper_status, inet::IF_OPER_STATUS_UP);
    EXPECT_LE(a.oper_status, 7u);  // IfOperStatusLowerLayerDown, the last
    for (const IpAddress& d : a.dns_servers) expect_well_formed(d);
    for (const IpAddress& g : a.gateways) expect_well_formed(g);
    indexes.push_back(a.if_index);
    if (a.if_type == inet::IF_TYPE_SOFTWARE_LOOPBACK) {
      ++loopbacks;
      // Loopback traffic never leaves the PC, so its adapter has to be up and can have no gateway.
      EXPECT_EQ(a.oper_status, inet::IF_OPER_STATUS_UP);
      EXPECT_TRUE(a.gateways.empty());
    }
  }
  EXPECT_EQ(loopbacks, 1);
  // Sorting brings equal indexes together, which is all adjacent_find can see: 18, 1, 18 becomes
  // 1, 18, 18 and it stops at the first 18. With no repeat it answers end().
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(std::adjacent_find(indexes.begin(), indexes.end()), indexes.end()) << "an IfIndex twice";
}

TEST_F(NetContract, TheBestRouteToLoopbackLeavesByAListedAdapter) {
  const auto adapters = net_.ipv4_adapters();
  ASSERT_TRUE(adapters) << adapters.error().text();
  const auto best = net_.best_interface(kLoopback);
  ASSERT_TRUE(best) << best.error().text();
  // best_interface answers only an index. Finding it in the adapter list shows that both calls
  // number the adapters alike, which a caller joining the two relies on.
  const auto it = std::find_if(adapters->begin(), adapters->end(),
                               [&](const AdapterAddresses& a) { return a.if_index == *best; });
  ASSERT_NE(it, adapters->end()) << "IfIndex " << *best;
  // Where the PC does not promise this route, it is enough that the adapter is a listed one.
  if (pc_->routes_loopback_by_loopback_adapter()) {
    EXPECT_EQ(it->if_type, inet::IF_TYPE_SOFTWARE_LOOPBACK);
  }
}

TEST_F(NetContract, AnAddressTextOrLocalhostResolvesWithoutAQuery) {
  const IpAddress loopback{inet::FAMILY_IPV4, {127, 0, 0, 1}};
  struct Row {
    const char* name;
    std::uint16_t port;
    std::vector<IpAddress> exactly;  // empty: the answer only has to hold 127.0.0.1
  };
  const Row rows[] = {
      {"10.1.2.3", 53, {{inet::FAMILY_IPV4, {10, 1, 2, 3}}}},
      {"::1", 0, {{inet::FAMILY_IPV6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}}},
      {"localhost", 7770, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto found = net_.resolve(row.name, row.port);
    ASSERT_TRUE(found) << found.error().text();
    for (const IpAddress& a : *found) expect_well_formed(a);
    if (!row.exactly.empty()) {
      EXPECT_EQ(*found, row.exactly);
    } else {
      EXPECT_NE(std::find(found->begin(), found->end(), loopback), found->end());
    }
  }
}

TEST_F(NetContract, ADatagramOnLoopbackRoundTripsBetweenTwoSockets) {
  Pair p = connected_pair(5000ms);  // a hang guard only: the datagram is already there
  ASSERT_TRUE(p.a && p.b);
  // The zero and the 0xFF show that the payload is carried as bytes: code that treated it as text
  // would stop after "ping" and count four instead of six.
  const Bytes ping = {'p', 'i', 'n', 'g', 0, 0xFF};
  ASSERT_EQ(p.a->send(ping), ping.size());
  Bytes buffer(64);
  const auto got = p.b->receive(buffer);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got)), ping);

  const Bytes pong = bytes_of("pong");
  ASSERT_EQ(p.b->send(pong), pong.size());
  const auto back = p.a->receive(buffer);
  ASSERT_TRUE(back) << back.error().text();
  // The buffer is used again, so after the four bytes of "pong" it still holds the 0 and 0xFF of
  // the first datagram. Only the count returned says where the new data ends.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*back)), pong);
}

TEST_F(NetContract, AReceiveWithNothingSentTimesOut) {
  // This wait is spent in full on each run, so it is kept short, unlike the 5000 ms guard of the
  // round trip.
  Pair p = connected_pair(100ms);
  ASSERT_TRUE(p.a && p.b);
  Bytes buffer(16);
  const auto got = p.a->receive(buffer);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, inet::WSAETIMEDOUT);
  EXPECT_FALSE(got.error().message.empty());
}

TEST_F(NetContract, ADatagramLongerThanTheBufferKeepsItsFirstBytesAndLosesTheRest) {
  // The second receive below waits out the whole 300 ms, while the first finds its datagram
  // already there.
  Pair p = connected_pair(300ms);
  ASSERT_TRUE(p.a && p.b);
  ASSERT_EQ(p.a->send(bytes_of("0123456789")), 10u);
  Bytes buffer(4);
  const auto got = p.b->receive(buffer);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, inet::WSAEMSGSIZE);
  // The buffer is filled although the receive reports an error: of ten bytes, "0123" is kept and
  // "456789" is dropped.
  EXPECT_EQ(buffer, bytes_of("0123"));
  Bytes rest(16);
  // A datagram is taken from the queue whole. If the rest had stayed queued, this receive would
  // return six bytes instead of timing out.
  EXPECT_EQ(p.b->receive(rest).error().code, inet::WSAETIMEDOUT);
}

TEST_F(NetContract, BindingAnAddressThatIsNotThisPcsIsRefused) {
  if (!pc_->refuses_foreign_address()) GTEST_SKIP() << "Wine binds any address";
  auto socket = open_udp();
  ASSERT_TRUE(socket);
  // A documentation address: no PC has it.
  const auto bound = socket->bind({203, 0, 113, 77}, 0);
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().code, inet::WSAEADDRNOTAVAIL);
}

TEST_F(NetContract, AReceiveAfterThePeersPortRefusedADatagramIsAReset) {
  if (!pc_->reports_refused_datagrams()) GTEST_SKIP() << "Wine answers WSAECONNREFUSED, from the second receive";
  struct Row {
    const char* name;
    int sends;  // the later ones once the first one's refusal is in: they still go out
  };
  for (const Row row : {Row{"one datagram", 1}, Row{"more datagrams after the refusal", 3}}) {
    SCOPED_TRACE(row.name);
    std::uint16_t closed_port = 0;
    {
      // The inner scope destroys this socket before anything is sent. Its port was free a moment
      // ago and now has no listener, which is what makes the system refuse the datagram.
      auto gone = open_udp();
      ASSERT_TRUE(gone);
      closed_port = bind_loopback(*gone);
    }
    auto socket = open_udp();
    ASSERT_TRUE(socket);
    bind_loopback(*socket);
    ASSERT_TRUE(socket->connect(kLoopback, closed_port));
    ASSERT_TRUE(socket->set_receive_timeout(5000ms));  // a hang guard: the refusal comes at once
    for (int i = 0; i < row.sends; ++i) {
      // From the second send on, the pause gives the earlier refusal time to arrive. Sends 2 and 3
      // then show that a waiting refusal is left for the receive and does not fail a send.
      if (i > 0) machine_.clock().sleep_for(50ms);
      const auto sent = socket->send(bytes_of("x"));
      ASSERT_TRUE(sent) << "send " << i + 1 << ": " << sent.error().text();
      EXPECT_EQ(*sent, 1u);
    }
    Bytes buffer(16);
    const auto got = socket->receive(buffer);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().code, inet::WSAECONNRESET);
  }
}

TEST_F(NetContract, AnEchoToLoopbackIsAnswered) {
  if (!pc_->sends_icmp_echo()) GTEST_SKIP() << "this user may open no ICMP socket under Wine";
  auto icmp = net_.open_icmp();
  ASSERT_TRUE(icmp) << icmp.error().text();
  const Bytes data(32, 'Q');
  const IcmpEcho echo = (*icmp)->send_echo(kLoopback, data, 2000ms);
  // At least one reply is asked for, and status 0 is the ICMP API's success.
  EXPECT_GE(echo.replies, 1u);
  EXPECT_EQ(echo.status, 0u);
}

TEST_F(NetContract, UnderWineWithoutAnIcmpSocketAnEchoIsDeniedWithNoReply) {
  if (pc_->sends_icmp_echo()) GTEST_SKIP() << "this PC sends echoes";
  auto icmp = net_.open_icmp();
  // The handle opens even where echoes are denied. The denial shows only in the echo's status, so
  // callers can't take a successful open as a sign that echoes work.
  ASSERT_TRUE(icmp) << icmp.error().text();
  const IcmpEcho echo = (*icmp)->send_echo(kLoopback, Bytes(32, 'Q'), 2000ms);
  EXPECT_EQ(echo.replies, 0u);
  EXPECT_EQ(echo.status, win::ERROR_ACCESS_DENIED);
}

TEST_F(NetContract, TheWlanClientListsTheWirelessInterfaceAndTakesItsBoolSettings) {
  const auto wifi = pc_->wireless_interface();
  if (!wifi) GTEST_SKIP() << "this PC has no wireless interface";
  auto client = net_.open_wlan(wlan::CLIENT_VERSION_2);
  ASSERT_TRUE(client) << client.error().text();
  const auto interfaces = (*client)->enum_interfaces();
  ASSERT_TRUE(interfaces) << interfaces.error().text();
  // The WLAN client must give its GUIDs in upper case, while the adapter list may use either. The
  // search below compares whole texts, so a difference in case alone would miss the interface.
  for (const WlanInterface& i : *interfaces) EXPECT_TRUE(is_braced_guid(i.guid, true)) << i.guid;
  EXPECT_NE(std::find_if(interfaces->begin(), interfaces->end(), [&](const WlanInterface& i) { return i.guid == *wifi; }),
            interfaces->end());
  EXPECT_TRUE((*client)->set_interface(*wifi, wlan::wlan_intf_opcode_media_streaming_mode, true));
  EXPECT_TRUE((*client)->set_interface(*wifi, wlan::wlan_intf_opcode_background_scan_enabled, false));
  const auto unknown = (*client)->set_interface("{00000000-0000-0000-0000-000000000000}",
                                                wlan::wlan_intf_opcode_background_scan_enabled, false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, win::ERROR_INVALID_PARAMETER);
}

TEST_F(NetContract, UnderWineTheWlanClientListsNoInterfaces) {
  if (pc_->wireless_interface()) GTEST_SKIP() << "this PC has a wireless interface";
  auto client = net_.open_wlan(wlan::CLIENT_VERSION_2);
  ASSERT_TRUE(client) << client.error().text();
  const auto interfaces = (*client)->enum_interfaces();
  ASSERT_TRUE(interfaces) << interfaces.error().text();
  // Having no wireless interface is an empty list, not an error: both the open and the listing
  // have to succeed first.
  EXPECT_TRUE(interfaces->empty());
}

TEST_F(NetContract, AWlanSettingOtherThanTheBoolOnesIsRefused) {
  auto client = net_.open_wlan(wlan::CLIENT_VERSION_2);
  ASSERT_TRUE(client) << client.error().text();
  // This test has no skip. Where there is no wireless interface a fixed GUID is passed, and the
  // same error code is expected.
  const std::string guid = pc_->wireless_interface().value_or("{00000000-0000-0000-0000-000000000000}");
  constexpr std::uint32_t kAutoconfEnabled = 1;  // a BOOL too, but not the seam's to change
  const auto refused = (*client)->set_interface(guid, kAutoconfEnabled, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, win::ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace quorvel::testing
