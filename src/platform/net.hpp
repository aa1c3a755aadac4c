#pragma once

// Network: the IPv4 adapters (IP Helper's GetAdaptersAddresses and GetBestInterface), host-name
// resolution (getaddrinfo), ICMP echo (IcmpCreateFile, IcmpSendEcho) and UDP sockets
// (Windows Sockets) and the wireless interfaces (the WLAN API). Every call is safe from several
// threads; one ICMP handle, socket or WLAN client handle is used by one thread at a time.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"

namespace quorvel::platform {

// An IPv4 address as its four bytes in network order: 192.168.0.1 is {192, 168, 0, 1}.
using Ipv4 = std::array<std::uint8_t, 4>;

namespace inet {
// Address families as Windows numbers them (AF_INET, AF_INET6).
inline constexpr std::uint16_t FAMILY_IPV4 = 2;
inline constexpr std::uint16_t FAMILY_IPV6 = 23;

// IfOperStatus.
inline constexpr std::uint32_t IF_OPER_STATUS_UP = 1;
inline constexpr std::uint32_t IF_OPER_STATUS_DOWN = 2;

// IfType.
inline constexpr std::uint32_t IF_TYPE_ETHERNET_CSMACD = 6;
inline constexpr std::uint32_t IF_TYPE_SOFTWARE_LOOPBACK = 24;
inline constexpr std::uint32_t IF_TYPE_PROP_VIRTUAL = 53;
inline constexpr std::uint32_t IF_TYPE_IEEE80211 = 71;
inline constexpr std::uint32_t IF_TYPE_TUNNEL = 131;

// Error codes of this area.
inline constexpr std::uint32_t ERROR_NETWORK_UNREACHABLE = 1231;
inline constexpr std::uint32_t WSAEMSGSIZE = 10040;
inline constexpr std::uint32_t WSAEADDRNOTAVAIL = 10049;
inline constexpr std::uint32_t WSAECONNRESET = 10054;
inline constexpr std::uint32_t WSAETIMEDOUT = 10060;
inline constexpr std::uint32_t WSAHOST_NOT_FOUND = 11001;
inline constexpr std::uint32_t IP_REQ_TIMED_OUT = 11010;
}  // namespace inet

namespace wlan {
// WlanOpenHandle's client version of Windows Vista and later.
inline constexpr std::uint32_t CLIENT_VERSION_2 = 2;

// WLAN_INTERFACE_STATE.
inline constexpr std::uint32_t wlan_interface_state_not_ready = 0;
inline constexpr std::uint32_t wlan_interface_state_connected = 1;
inline constexpr std::uint32_t wlan_interface_state_disconnected = 4;

// WLAN_INTF_OPCODE values that take a 4-byte BOOL.
inline constexpr std::uint32_t wlan_intf_opcode_background_scan_enabled = 2;
inline constexpr std::uint32_t wlan_intf_opcode_media_streaming_mode = 3;

// WlanOpenHandle on a PC whose WLAN AutoConfig service does not run (no wireless hardware).
inline constexpr std::uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
}  // namespace wlan

// One socket address of any family, as the system reports it (SOCKET_ADDRESS, addrinfo).
struct IpAddress {
  std::uint16_t family = 0;         // inet::FAMILY_IPV4 or inet::FAMILY_IPV6 (others as the system gives)
  std::vector<std::uint8_t> bytes;  // 4 bytes for AF_INET, 16 for AF_INET6, network order

  bool operator==(const IpAddress&) const = default;
};

// One entry of GetAdaptersAddresses, the fields the program reads, raw: texts as the system
// holds them (the program decides what an ill-formed one means) and address lists of every
// family in the system's order.
struct AdapterAddresses {
  std::string adapter_name;               // AdapterName: bytes (on Windows the GUID in braces)
  std::u16string friendly_name;           // FriendlyName: UTF-16 units
  std::vector<IpAddress> dns_servers;     // the FirstDnsServerAddress chain
  std::vector<IpAddress> gateways;        // the FirstGatewayAddress chain
  std::uint64_t transmit_link_speed = 0;  // bit/s; all ones when unknown
  std::uint64_t receive_link_speed = 0;   // bit/s; all ones when unknown
  std::uint32_t if_index = 0;             // IfIndex
  std::uint32_t if_type = 0;              // IfType
  std::uint32_t oper_status = 0;          // OperStatus
};

// The outcome of one IcmpSendEcho: the number of replies it answered (0 when it failed, the
// time-out included) and the first reply's Status and RoundTripTime.
struct IcmpEcho {
  std::uint32_t replies = 0;
  std::uint32_t status = 0;         // 0 (IP_SUCCESS) for an answered echo; else an IP_* status
  std::uint32_t round_trip_ms = 0;  // whole milliseconds
};

// An ICMP handle (IcmpCreateFile). Closing is the destructor.
class IcmpHandle {
 public:
  virtual ~IcmpHandle() = default;

  // IcmpSendEcho to `destination` with the data, no IP options, waiting at most `timeout`.
  // Blocks until the reply or the time-out. Never fails otherwise: a lost echo answers no
  // replies and its status (inet::IP_REQ_TIMED_OUT when nothing came back).
  virtual IcmpEcho send_echo(const Ipv4& destination, std::span<const std::uint8_t> data,
                             std::chrono::milliseconds timeout) = 0;
};

// A UDP socket (AF_INET, SOCK_DGRAM). Closing is the destructor.
class UdpSocket {
 public:
  virtual ~UdpSocket() = default;

  // bind(). WSAEADDRNOTAVAIL for an address that is not this PC's.
  virtual OsStatus bind(const Ipv4& address, std::uint16_t port) = 0;
  // connect(): sets the one peer that sends go to and that datagrams are taken from.
  virtual OsStatus connect(const Ipv4& address, std::uint16_t port) = 0;
  // SO_RCVTIMEO: how long each `receive` waits; zero waits for ever.
  virtual OsStatus set_receive_timeout(std::chrono::milliseconds timeout) = 0;
  // send() of one datagram to the connected peer; answers the bytes sent.
  virtual OsResult<std::size_t> send(std::span<const std::uint8_t> datagram) = 0;
  // recv() of one datagram into the buffer, waiting up to the receive time-out; answers its
  // length. WSAETIMEDOUT when nothing came in time; WSAEMSGSIZE when the datagram was longer
  // than the buffer (its first bytes are in the buffer, the rest is lost); WSAECONNRESET when
  // the peer's port refused an earlier datagram.
  virtual OsResult<std::size_t> receive(std::span<std::uint8_t> buffer) = 0;
};

// One entry of WlanEnumInterfaces.
struct WlanInterface {
  std::string guid;         // InterfaceGuid, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case
  std::string description;  // strInterfaceDescription, UTF-8
  std::uint32_t state = 0;  // isState: one of the wlan_interface_state_* values
};

// An open WLAN client handle (WlanOpenHandle). Interface settings made through it last while it
// is open; closing it (the destructor: WlanCloseHandle), or the end of the process that holds
// it, hands them back to Windows.
class WlanClient {
 public:
  virtual ~WlanClient() = default;

  // WlanEnumInterfaces (the list copied, then WlanFreeMemory): the wireless interfaces in the
  // system's order.
  virtual OsResult<std::vector<WlanInterface>> enum_interfaces() = 0;

  // WlanSetInterface with one of the BOOL opcodes and a 4-byte TRUE or FALSE.
  // ERROR_INVALID_PARAMETER for an interface the system does not know or another opcode;
  // ERROR_INVALID_STATE when the interface is not in a state that takes the setting.
  virtual OsStatus set_interface(std::string_view guid, std::uint32_t opcode, bool value) = 0;
};

class Net {
 public:
  virtual ~Net() = default;

  // GetAdaptersAddresses with AF_INET and GAA_FLAG_INCLUDE_GATEWAYS: every adapter, in the
  // system's order, unfiltered (down, loopback and tunnel adapters too). The backend grows its
  // buffer from 32 KiB while the call answers ERROR_BUFFER_OVERFLOW; any other failure is
  // answered as it is.
  virtual OsResult<std::vector<AdapterAddresses>> ipv4_adapters() = 0;

  // GetBestInterface: the IfIndex of the interface of the best route to the destination.
  virtual OsResult<std::uint32_t> best_interface(const Ipv4& destination) = 0;

  // getaddrinfo(host, port) for datagram sockets: the addresses in the resolver's order (a
  // dotted IPv4 text answers itself). WSAHOST_NOT_FOUND when the name is unknown.
  virtual OsResult<std::vector<IpAddress>> resolve(std::string_view host, std::uint16_t port) = 0;

  // IcmpCreateFile.
  virtual OsResult<std::unique_ptr<IcmpHandle>> open_icmp() = 0;

  // socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP).
  virtual OsResult<std::unique_ptr<UdpSocket>> open_udp() = 0;

  // WlanOpenHandle with the client version. wlan::ERROR_SERVICE_NOT_ACTIVE when the WLAN
  // service does not run.
  virtual OsResult<std::unique_ptr<WlanClient>> open_wlan(std::uint32_t client_version) = 0;
};

}  // namespace quorvel::platform
