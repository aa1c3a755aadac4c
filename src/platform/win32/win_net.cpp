// The network through IP Helper (adapters, routes, ICMP echo), Windows Sockets (names, UDP) and
// the WLAN API. wlanapi.dll is loaded at run time: a PC without it (a server edition without
// the wireless feature) must still start, and only the wireless calls fail there.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

namespace quorvel::platform::win32 {
namespace {

// Only a first guess, meant to spare most calls a second round; ipv4_adapters grows it when the
// system asks for more.
constexpr ULONG kFirstAdapterBuffer = 32 * 1024;

// Winsock is started once for the process and never stopped: a socket may live until its end.
int winsock_status() {
  // The first caller runs WSAStartup and the others get its stored result, a failure included. The
  // code is returned by WSAStartup itself; WSAGetLastError can't be used before Winsock has
  // started.
  static const int status = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return status;
}

// Reads the calling thread's last Winsock error, so it must come straight after the call that
// failed, before another one can replace it.
[[nodiscard]] tl::unexpected<OsError> fail_socket() { return fail_code(static_cast<std::uint32_t>(WSAGetLastError())); }

// The port is turned to network order, the address is not: its bytes already stand in that order.
// Port 53 (0x0035) is stored as the bytes 00 35.
sockaddr_in socket_address(const Ipv4& address, std::uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  std::memcpy(&out.sin_addr, address.data(), address.size());
  return out;
}

// A socket address as the seam holds it: the IPv4 or IPv6 address bytes, or for another family
// the bytes the system put after the family.
IpAddress address_of(const sockaddr* address, std::size_t length) {
  IpAddress out;
  // With no address, or one too short to hold even the family, the result keeps its default family
  // and no bytes.
  if (address == nullptr || length < sizeof(address->sa_family)) return out;
  out.family = address->sa_family;
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    bytes = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    count = 4;
  } else if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    bytes = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    count = 16;
  } else {
    // Also reached by an IPv4 or IPv6 address shorter than its structure, whose fields can't be
    // read. A 16-byte address of another family gives the 14 bytes after the 2-byte family.
    bytes = reinterpret_cast<const std::uint8_t*>(address) + sizeof(address->sa_family);
    count = length - sizeof(address->sa_family);
  }
  out.bytes.assign(bytes, bytes + count);
  return out;
}

// Works for both the DNS server and the gateway lists, which are different types with the same
// Next and Address members. The system's order is kept, and a null head gives an empty vector.
template <class Entry>
std::vector<IpAddress> address_chain(const Entry* entry) {
  std::vector<IpAddress> out;
  for (; entry != nullptr; entry = entry->Next) {
    // The length is signed: a negative one cast directly would become a huge size and send
    // address_of past the end. As 0 it gives an empty entry, which still takes its place in the
    // list.
    const int length = entry->Address.iSockaddrLength;
    out.push_back(address_of(entry->Address.lpSockaddr, length > 0 ? static_cast<std::size_t>(length) : 0));
  }
  return out;
}

// Copies everything out, since the strings and lists point into the buffer that ipv4_adapters
// frees when it returns.
AdapterAddresses adapter_of(const IP_ADAPTER_ADDRESSES& a) {
  AdapterAddresses out;
  if (a.AdapterName != nullptr) out.adapter_name = a.AdapterName;
  if (a.FriendlyName != nullptr) {
    // wchar_t and char16_t are both 16 bits on Windows, so the name is carried over unit by unit,
    // with no conversion that could alter it.
    const auto* units = reinterpret_cast<const char16_t*>(a.FriendlyName);
    out.friendly_name.assign(units, std::wcslen(a.FriendlyName));
  }
  out.dns_servers = address_chain(a.FirstDnsServerAddress);
  out.gateways = address_chain(a.FirstGatewayAddress);
  out.transmit_link_speed = a.TransmitLinkSpeed;
  out.receive_link_speed = a.ReceiveLinkSpeed;
  out.if_index = a.IfIndex;
  out.if_type = a.IfType;
  out.oper_status = static_cast<std::uint32_t>(a.OperStatus);
  return out;
}

class WinIcmpHandle final : public IcmpHandle {
 public:
  explicit WinIcmpHandle(HANDLE handle) : handle_(handle) {}
  ~WinIcmpHandle() override { IcmpCloseHandle(handle_); }
  WinIcmpHandle(const WinIcmpHandle&) = delete;
  WinIcmpHandle& operator=(const WinIcmpHandle&) = delete;

  // Blocks until a reply comes or the timeout passes. No reply gives a count of 0 and the system's
  // error; otherwise the status and round-trip time are those of the first reply. A count above 0
  // isn't yet success: a router's "unreachable" counts as a reply too, so the status must be
  // checked.
  IcmpEcho send_echo(const Ipv4& destination, std::span<const std::uint8_t> data,
                     std::chrono::milliseconds timeout) override {
    // The request's size is a WORD.
    if (data.size() > 0xFFFF) return {0, ERROR_INVALID_PARAMETER, 0};
    IPAddr address = 0;
    std::memcpy(&address, destination.data(), destination.size());
    // Copied because IcmpSendEcho takes the request through a pointer that isn't const.
    std::vector<std::uint8_t> request(data.begin(), data.end());
    // One reply with the data echoed, and room for an ICMP error message, as the call asks.
    std::vector<std::uint64_t> reply((sizeof(ICMP_ECHO_REPLY) + data.size() + 8 + 7) / 8);
    // A negative timeout becomes 0 instead of wrapping round to weeks of waiting, and the upper
    // limit stops one short of 0xFFFFFFFF, the value of INFINITE.
    const auto wait = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, MAXDWORD - 1));
    const DWORD replies = IcmpSendEcho(handle_, address, request.empty() ? nullptr : request.data(),
                                       static_cast<WORD>(request.size()), nullptr, reply.data(),
                                       static_cast<DWORD>(reply.size() * sizeof(std::uint64_t)), wait);
    if (replies == 0) return {0, static_cast<std::uint32_t>(GetLastError()), 0};
    // The buffer is made of 64-bit units so that this record, which holds pointers, is aligned.
    // With 32 bytes of data on a 64-bit build it has (40 + 32 + 8 + 7) / 8 = 10 units, 80 bytes.
    const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
    return {replies, first->Status, first->RoundTripTime};
  }

 private:
  HANDLE handle_;
};

class WinUdpSocket final : public UdpSocket {
 public:
  explicit WinUdpSocket(SOCKET socket) : socket_(socket) {}
  ~WinUdpSocket() override { closesocket(socket_); }
  WinUdpSocket(const WinUdpSocket&) = delete;
  WinUdpSocket& operator=(const WinUdpSocket&) = delete;

  OsStatus bind(const Ipv4& address, std::uint16_t port) override {
    const sockaddr_in local = socket_address(address, port);
    // The leading :: is needed: inside the class the plain name finds this method, not the Winsock
    // function. Port 0 lets the system choose a free one.
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) return fail_socket();
    return {};
  }

  // Nothing is sent: on a UDP socket this only sets the peer. It has to come before send, which
  // names no destination, and from then on receive sees datagrams from that peer only.
  OsStatus connect(const Ipv4& address, std::uint16_t port) override {
    const sockaddr_in peer = socket_address(address, port);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) return fail_socket();
    return {};
  }

  OsStatus set_receive_timeout(std::chrono::milliseconds timeout) override {
    // Winsock takes this option as a DWORD of milliseconds, not as the timeval other systems use.
    // To it 0 means no limit, so a zero timeout lets receive block until a datagram comes.
    const auto ms = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, MAXDWORD));
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) == SOCKET_ERROR) {
      return fail_socket();
    }
    return {};
  }

  // One call sends one datagram, so there is no loop for a remainder: a second send would be a
  // separate datagram. One too large for the protocol fails as a whole.
  OsResult<std::size_t> send(std::span<const std::uint8_t> datagram) override {
    const int length = static_cast<int>(std::min<std::size_t>(datagram.size(), INT_MAX));
    const int sent = ::send(socket_, reinterpret_cast<const char*>(datagram.data()), length, 0);
    if (sent == SOCKET_ERROR) return fail_socket();
    return static_cast<std::size_t>(sent);
  }

  OsResult<std::size_t> receive(std::span<std::uint8_t> buffer) override {
    const int length = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
    // A datagram longer than the buffer fills it and answers WSAEMSGSIZE: the seam's contract.
    const int got = ::recv(socket_, reinterpret_cast<char*>(buffer.data()), length, 0);
    if (got == SOCKET_ERROR) return fail_socket();
    // 0 is a valid answer here: an empty datagram, not a closed connection as it would be with
    // TCP.
    return static_cast<std::size_t>(got);
  }

 private:
  SOCKET socket_;
};

// The WLAN API's structures and calls, from their documented layout.
struct WlanInterfaceInfo {
  GUID InterfaceGuid;
  WCHAR strInterfaceDescription[256];
  DWORD isState;  // WLAN_INTERFACE_STATE
};
// An 8-byte header with the entries right behind it. The array is declared with one element, so
// sizeof says nothing about the real length of a list.
struct WlanInterfaceInfoList {
  DWORD dwNumberOfItems;
  DWORD dwIndex;
  WlanInterfaceInfo InterfaceInfo[1];  // dwNumberOfItems of them
};

using WlanOpenHandleFn = DWORD(WINAPI*)(DWORD, PVOID, PDWORD, PHANDLE);
using WlanCloseHandleFn = DWORD(WINAPI*)(HANDLE, PVOID);
using WlanEnumInterfacesFn = DWORD(WINAPI*)(HANDLE, PVOID, WlanInterfaceInfoList**);
using WlanFreeMemoryFn = VOID(WINAPI*)(PVOID);
using WlanSetInterfaceFn = DWORD(WINAPI*)(HANDLE, const GUID*, DWORD, DWORD, PVOID, PVOID);

// load_error decides whether the rest may be used: the five pointers are all set only while it is
// ERROR_SUCCESS. open_wlan tests it once, and so WinWlanClient calls through them without checks.
struct WlanApi {
  DWORD load_error = ERROR_SUCCESS;
  WlanOpenHandleFn open_handle = nullptr;
  WlanCloseHandleFn close_handle = nullptr;
  WlanEnumInterfacesFn enum_interfaces = nullptr;
  WlanFreeMemoryFn free_memory = nullptr;
  WlanSetInterfaceFn set_interface = nullptr;
};

template <class Fn>
Fn wlan_call(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded once, from the system folder only (never a wlanapi.dll planted beside the program), and
// kept for the process's life: a client handle may outlive any one caller.
const WlanApi& wlan_api() {
  static const WlanApi api = [] {
    WlanApi a;
    const HMODULE module = LoadLibraryExW(L"wlanapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
      a.load_error = GetLastError();
      return a;
    }
    a.open_handle = wlan_call<WlanOpenHandleFn>(module, "WlanOpenHandle");
    a.close_handle = wlan_call<WlanCloseHandleFn>(module, "WlanCloseHandle");
    a.enum_interfaces = wlan_call<WlanEnumInterfacesFn>(module, "WlanEnumInterfaces");
    a.free_memory = wlan_call<WlanFreeMemoryFn>(module, "WlanFreeMemory");
    a.set_interface = wlan_call<WlanSetInterfaceFn>(module, "WlanSetInterface");
    // One missing function fails the whole API, rather than leaving a client that can open a
    // handle but not close it.
    if (a.open_handle == nullptr || a.close_handle == nullptr || a.enum_interfaces == nullptr ||
        a.free_memory == nullptr || a.set_interface == nullptr) {
      a.load_error = ERROR_PROC_NOT_FOUND;
    }
    return a;
  }();
  return api;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string guid_text(const GUID& guid) {
  std::uint8_t bytes[16];
  // The first three fields are integers, stored low byte first in memory, so they are taken apart
  // from the high byte down. Data1 0x12345678 gives 12 34 56 78, where a plain memcpy would give
  // 78 56 34 12. Data4 is a byte array already in printed order.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(guid.Data1 >> (24 - 8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(guid.Data2 >> (8 - 8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(guid.Data3 >> (8 - 8 * i));
  std::memcpy(bytes + 8, guid.Data4, 8);
  std::string text = "{";
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes make groups of 8-4-4-4-12 digits; with the braces the text is 38
    // characters, the length parse_guid demands.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHexDigits[bytes[i] >> 4]);
    text.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  text.push_back('}');
  return text;
}

// The braced form back, hexadecimal digits of either case; none for anything else.
std::optional<GUID> parse_guid(std::string_view text) {
  // The length test also keeps every read below in range: between the braces lie 36 characters,
  // and the loop takes exactly 32 digits and 4 dashes.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  std::uint8_t bytes[16];
  std::size_t pos = 1;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      // A dash anywhere else is refused further down, as it isn't a hexadecimal digit.
      if (text[pos++] != '-') return std::nullopt;
    }
    int value = 0;
    for (int half = 0; half < 2; ++half) {
      const char c = text[pos++];
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      // The high digit comes first: "A3" gives 10, then 10 * 16 + 3 = 163.
      value = value * 16 + digit;
    }
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  GUID guid{};
  // The reverse of guid_text. The bytes are widened to DWORD first because a byte of 0x80 or more,
  // shifted by 24 as an int, would run into the sign bit.
  guid.Data1 = (static_cast<DWORD>(bytes[0]) << 24) | (static_cast<DWORD>(bytes[1]) << 16) |
               (static_cast<DWORD>(bytes[2]) << 8) | bytes[3];
  guid.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid.Data4, bytes + 8, 8);
  return guid;
}

// Owns the client handle and closes it at the end. The function table is held by reference, which
// works because wlan_api keeps it in a static that outlives the clients.
class WinWlanClient final : public WlanClient {
 public:
  WinWlanClient(const WlanApi& api, HANDLE handle) : api_(api), handle_(handle) {}
  ~WinWlanClient() override { api_.close_handle(handle_, nullptr); }
  WinWlanClient(const WinWlanClient&) = delete;
  WinWlanClient& operator=(const WinWlanClient&) = delete;

  OsResult<std::vector<WlanInterface>> enum_interfaces() override {
    WlanInterfaceInfoList* list = nullptr;
    const DWORD status = api_.enum_interfaces(handle_, nullptr, &list);
    if (status != ERROR_SUCCESS) return fail_code(status);
    if (list == nullptr) return std::vector<WlanInterface>{};
    // The list is the system's memory and must go back through WlanFreeMemory; the owner does that
    // on the way out, also when a vector below throws.
    const std::unique_ptr<WlanInterfaceInfoList, WlanFreeMemoryFn> owned(list, api_.free_memory);
    // The entries run past the one the declaration names.
    const auto* entries = reinterpret_cast<const WlanInterfaceInfo*>(reinterpret_cast<const std::uint8_t*>(list) +
                                                                     offsetof(WlanInterfaceInfoList, InterfaceInfo));
    std::vector<WlanInterface> out;
    out.reserve(list->dwNumberOfItems);
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
      const WlanInterfaceInfo& e = entries[i];
      // The GUID goes out in the braced form that set_interface accepts back.
      out.push_back({guid_text(e.InterfaceGuid), narrow_field(e.strInterfaceDescription, 256), e.isState});
    }
    return out;
  }

  OsStatus set_interface(std::string_view guid, std::uint32_t opcode, bool value) override {
    // Only the two settings that take a BOOL: another opcode with 4 bytes could change something
    // else of the interface (its automatic configuration, say).
    if (opcode != wlan::wlan_intf_opcode_background_scan_enabled &&
        opcode != wlan::wlan_intf_opcode_media_streaming_mode) {
      return fail_code(ERROR_INVALID_PARAMETER);
    }
    const auto id = parse_guid(guid);
    if (!id) return fail_code(ERROR_INVALID_PARAMETER);
    // The setting is a 4-byte BOOL: passing the one-byte C++ bool would give the call the wrong
    // size.
    BOOL data = value ? TRUE : FALSE;
    const DWORD status = api_.set_interface(handle_, &*id, opcode, sizeof data, &data, nullptr);
    if (status != ERROR_SUCCESS) return fail_code(status);
    return {};
  }

 private:
  const WlanApi& api_;
  HANDLE handle_;
};

class WinNet final : public Net {
 public:
  OsResult<std::vector<AdapterAddresses>> ipv4_adapters() override {
    // IP_ADAPTER_ADDRESSES holds 64-bit fields: the buffer is made of them.
    std::vector<std::uint64_t> buffer;
    ULONG size = kFirstAdapterBuffer;
    for (;;) {
      // Rounded up to whole 64-bit units: 32768 bytes make 4096, 32769 make 4097. The real
      // capacity is worked out again each round because the call overwrites it.
      buffer.assign((size + 7) / 8, 0);
      ULONG capacity = static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t));
      const ULONG status = GetAdaptersAddresses(AF_INET, GAA_FLAG_INCLUDE_GATEWAYS, nullptr,
                                                reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &capacity);
      if (status == ERROR_SUCCESS) break;
      // Only a buffer that is too small is tried again. A system with no matching addresses is
      // reported as an error too (ERROR_NO_DATA), not as an empty list.
      if (status != ERROR_BUFFER_OVERFLOW) return fail_code(status);
      // The size it asks for; an adapter may come between two calls, so it always grows.
      size = capacity > size ? capacity : size * 2;
    }
    std::vector<AdapterAddresses> out;
    // The entries are linked by pointers into the buffer, so they are walked here, while it is
    // still alive.
    for (const auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
      out.push_back(adapter_of(*a));
    }
    return out;
  }

  OsResult<std::uint32_t> best_interface(const Ipv4& destination) override {
    // Only the address matters for choosing the route; the port is left at 0.
    sockaddr_in to = socket_address(destination, 0);
    DWORD index = 0;
    const DWORD status = GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&to), &index);
    if (status != NO_ERROR) return fail_code(status);
    return static_cast<std::uint32_t>(index);
  }

  OsResult<std::vector<IpAddress>> resolve(std::string_view host, std::uint16_t port) override {
    if (const int status = winsock_status(); status != 0) return fail_code(static_cast<std::uint32_t>(status));
    // The system would see the name only up to a NUL: no such name is known.
    if (host.find('\0') != std::string_view::npos) return fail_code(WSAHOST_NOT_FOUND);
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the system may list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    ADDRINFOW* found = nullptr;
    const int status = GetAddrInfoW(wide(host).c_str(), std::to_wstring(port).c_str(), &hints, &found);
    if (status != 0) return fail_code(static_cast<std::uint32_t>(status));
    const std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> owned(found, &FreeAddrInfoW);
    std::vector<IpAddress> out;
    // IPv4 and IPv6 addresses come mixed, in the order the system prefers them. The port isn't
    // part of the result.
    for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) out.push_back(address_of(a->ai_addr, a->ai_addrlen));
    return out;
  }

  OsResult<std::unique_ptr<IcmpHandle>> open_icmp() override {
    const HANDLE handle = IcmpCreateFile();
    if (handle == INVALID_HANDLE_VALUE) return fail_last();
    return std::make_unique<WinIcmpHandle>(handle);
  }

  OsResult<std::unique_ptr<UdpSocket>> open_udp() override {
    if (const int status = winsock_status(); status != 0) return fail_code(static_cast<std::uint32_t>(status));
    // socket() as the header says, made not inheritable so that no program the tools start holds
    // it; overlapped, as socket() makes it, for SO_RCVTIMEO to hold.
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return fail_socket();
    return std::make_unique<WinUdpSocket>(s);
  }

  OsResult<std::unique_ptr<WlanClient>> open_wlan(std::uint32_t client_version) override {
    const WlanApi& api = wlan_api();
    // Where the DLL or one of its functions is missing, every call ends here with the same stored
    // error, before a null pointer could be used.
    if (api.load_error != ERROR_SUCCESS) return fail_code(api.load_error);
    // The call requires a place for the version it settled on; the value isn't passed on.
    DWORD negotiated = 0;
    HANDLE handle = nullptr;
    const DWORD status = api.open_handle(client_version, nullptr, &negotiated, &handle);
    if (status != ERROR_SUCCESS) return fail_code(status);
    return std::make_unique<WinWlanClient>(api, handle);
  }
};

}  // namespace

std::unique_ptr<Net> make_net() { return std::make_unique<WinNet>(); }

}  // namespace quorvel::platform::win32
