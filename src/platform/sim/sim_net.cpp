/*
 * Turns the machine file's "net" section into a checked configuration and answers the program's
 * network calls from it. Adapters, routes and host names are looked up in that configuration,
 * while UDP and echo traffic runs over real sockets on the host's loopback, with outside addresses
 * mapped to local ports by a SimNetwork built on first use. Each SimNet query first looks for a
 * configured failure code and returns it in place of an answer. Addresses are checked while
 * parsing, which is why later code can use the parsed results without testing them again.
 */
#include "platform/sim/sim_net.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_dns.hpp"
#include "platform/sim/sim_language.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_network.hpp"
#include "platform/sim/sim_powershell.hpp"
#include "platform/sim/sim_values.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

using SteadyClock = std::chrono::steady_clock;

// The names that "fail" may use. A call that asks failure for its code needs its name here, or
// parse refuses the machine file that sets it.
constexpr std::string_view kFailureCalls[] = {"adapters", "best_interface", "resolve", "open_icmp", "open_udp",
                                              "wlan_open",  "wlan_enum",      "wlan_set"};

// The path is given without its "net." prefix, which is added here.
[[noreturn]] void bad(const std::string& where, const std::string& what) { throw MachineFileError("net." + where + ":", what); }

// The range is checked on the 64-bit value before the cast: 4294967296 is refused, where the cast
// alone would turn it into 0.
std::uint32_t read_u32(const json& j, const std::string& where) {
  const std::uint64_t v = machine_number(j, "net." + where);
  if (v > std::numeric_limits<std::uint32_t>::max()) bad(where, "too large");
  return static_cast<std::uint32_t>(v);
}

// Milliseconds and shares: 0 to a million (a thousand seconds).
double read_double(const json& parent, const char* key, double fallback, const std::string& where) {
  return field_number(parent, key, fallback, 0, 1e6, "net." + where);
}

// A missing key and null both give an empty list. A single element that is not a text refuses the
// whole list.
std::vector<std::string> read_texts(const json& parent, const char* key, const std::string& where) {
  std::vector<std::string> out;
  const auto it = parent.find(key);
  if (it == parent.end() || it->is_null()) return out;
  if (!it->is_array()) bad(where + "." + key, "must be a list of texts");
  for (const json& e : *it) {
    if (!e.is_string()) bad(where + "." + key, "must be a list of texts");
    out.push_back(e.get<std::string>());
  }
  return out;
}

SimLink read_link(const json& j, const std::string& where) {
  SimLink link;
  link.latency_ms = read_double(j, "latency_ms", 0, where);
  link.jitter_ms = read_double(j, "jitter_ms", 0, where);
  link.loss_pct = read_double(j, "loss_pct", 0, where);
  // The shared reader allows up to a million, so a percentage needs its own upper limit.
  if (link.loss_pct > 100) bad(where + ".loss_pct", "must be 0 to 100");
  return link;
}

// The position n serves the error messages, as in "adapters[0]".
SimAdapter read_adapter(const json& j, std::size_t n) {
  const std::string where = "adapters[" + std::to_string(n) + "]";
  if (!j.is_object()) bad(where, "must be an object");
  SimAdapter a;
  a.guid = field_string(j, "guid", "", "net." + where);
  a.name = field_string(j, "name", "", "net." + where);
  // Falls back on the name, which must therefore be read first.
  a.description = field_string(j, "description", a.name, "net." + where);
  // Has no default because the index is the adapter's identity: ipv4_adapters uses it to find the
  // DNS interface, and best_interface returns it.
  if (!j.contains("if_index")) bad(where, "needs if_index");
  a.if_index = read_u32(j.at("if_index"), where + ".if_index");
  a.if_type = read_u32(j.value("if_type", json(6)), where + ".if_type");
  a.up = field_bool(j, "up", true, "net." + where);
  if (const auto speed = j.find("link_speed"); speed != j.end()) {
    // A plain number sets both directions. In an object each direction stands alone, so {"tx":
    // 1000} leaves the receive speed at 0.
    if (speed->is_object()) {
      a.transmit_speed = machine_number(speed->value("tx", json(0)), "net." + where + ".link_speed.tx");
      a.receive_speed = machine_number(speed->value("rx", json(0)), "net." + where + ".link_speed.rx");
    } else {
      a.transmit_speed = a.receive_speed = machine_number(*speed, "net." + where + ".link_speed");
    }
  }
  a.gateways = read_texts(j, "gateways", where);
  a.dns = read_texts(j, "dns", where);
  // An empty list is kept apart from no list: [] sets static_dns to an empty list, while null or a
  // missing key leaves it unset.
  if (const auto s = j.find("static_dns"); s != j.end() && !s->is_null())
    a.static_dns = read_texts(j, "static_dns", where);
  // Checked once here for all three lists; ipv4_adapters dereferences the parsed gateways without
  // a test.
  for (const auto& list : {a.gateways, a.dns, a.static_dns.value_or(std::vector<std::string>{})}) {
    for (const std::string& text : list) {
      if (!parse_sim_address(text)) bad(where, "not an IP address: " + text);
    }
  }
  return a;
}

// The key must be a plain IPv4 address in the strict form of parse_sim_ipv4, so an IPv6 address or
// a host name stops the parse.
SimTarget read_target(const std::string& address, const json& j) {
  const std::string where = "targets." + address;
  const auto a = parse_sim_ipv4(address);
  if (!a) bad(where, "the key must be an IPv4 address");
  if (!j.is_object()) bad(where, "must be an object");
  SimTarget t;
  t.address = *a;
  t.link = read_link(j, where);
  t.icmp = field_bool(j, "icmp", true, "net." + where);
  if (const auto ports = j.find("udp_echo"); ports != j.end()) {
    if (!ports->is_array()) bad(where + ".udp_echo", "must be a list of ports");
    for (const json& p : *ports) {
      const std::uint64_t port = machine_number(p, "net." + where + ".udp_echo");
      if (port == 0 || port > 65535) bad(where + ".udp_echo", "not a port");
      t.udp_echo.push_back(static_cast<std::uint16_t>(port));
    }
  }
  // A missing key, null and false all mean that the target has no resolver.
  if (const auto r = j.find("resolver"); r != j.end() && !r->is_null() && !(r->is_boolean() && !r->get<bool>())) {
    if (r->is_boolean()) {
      // With true, the resolver behaves like the target's own link. An object starts afresh
      // instead: a latency it leaves out is 0, not the target's.
      t.resolver = t.link;
    } else if (r->is_object()) {
      t.resolver = read_link(*r, where + ".resolver");
      t.miss_ms = read_double(*r, "miss_ms", 0, where + ".resolver");
    } else {
      bad(where + ".resolver", "must be true or an object");
    }
  }
  return t;
}

IpAddress ipv4_address(const Ipv4& a) { return IpAddress{inet::FAMILY_IPV4, {a.begin(), a.end()}}; }

// The whole 127.x.x.x range counts, not just 127.0.0.1.
bool is_loopback(const Ipv4& a) { return a[0] == 127; }

// Gives the host's socket errors the codes that a Windows caller expects. A receive timeout shows
// up on Linux as EAGAIN and becomes WSAETIMEDOUT; a refused datagram becomes WSAECONNRESET, the
// way Windows reports it on UDP.
OsError errno_error(int e) {
  switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since two equal case labels would not build.
    case EWOULDBLOCK:
#endif
      return win_error(inet::WSAETIMEDOUT);
    case ECONNREFUSED:
      return win_error(inet::WSAECONNRESET);
    case EADDRNOTAVAIL:
      return win_error(inet::WSAEADDRNOTAVAIL);
    case EADDRINUSE:
      return win_error(10048);
    case EACCES:
    case EPERM:
      return win_error(win::WSAEACCES);
    default:
      return win_error(10022);  // WSAEINVAL
  }
}

// Copies whatever address it is given; keeping to loopback is up to the callers. The port is
// converted to network order, while the address bytes are already in it.
sockaddr_in loopback_address(const Ipv4& address, std::uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  std::memcpy(&out.sin_addr, address.data(), 4);
  return out;
}

// Owns the descriptor and closes it when destroyed. It keeps a reference to the SimNet, which must
// outlive it.
class SimUdpSocket final : public UdpSocket {
 public:
  SimUdpSocket(int fd, SimNet& net) : fd_(fd), net_(net) {}
  ~SimUdpSocket() override { ::close(fd_); }

  OsStatus bind(const Ipv4& address, std::uint16_t port) override {
    Ipv4 local = address;
    // Listening on every interface of the real host is not the simulated PC's to do.
    if (local == Ipv4{0, 0, 0, 0}) local = {127, 0, 0, 1};
    // Any other address is refused before the host is asked, even one that the host really has.
    if (!is_loopback(local)) return os_fail(win_error(inet::WSAEADDRNOTAVAIL));
    const sockaddr_in addr = loopback_address(local, port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return os_fail(errno_error(errno));
    return {};
  }

  OsStatus connect(const Ipv4& address, std::uint16_t port) override {
    sockaddr_in addr{};
    if (is_loopback(address)) {
      addr = loopback_address(address, port);
    } else {
      addr = loopback_address({127, 0, 0, 1}, net_.network().udp_route(address, port).port);
    }
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return os_fail(errno_error(errno));
    return {};
  }

  OsStatus set_receive_timeout(std::chrono::milliseconds timeout) override {
    // A negative timeout becomes 0, which for this socket option means waiting without a limit.
    const auto ms = std::max<std::int64_t>(0, timeout.count());
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    // The remainder goes into microseconds: 1500 ms is 1 second and 500000 microseconds.
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return os_fail(errno_error(errno));
    return {};
  }

  OsResult<std::size_t> send(std::span<const std::uint8_t> datagram) override {
    // Linux fails the next call of any kind with a refusal of an earlier datagram, and that
    // datagram does not go; Windows sends it and leaves the refusal to the next receive.
    for (int attempt = 0;; ++attempt) {
      // When an earlier datagram was refused, the first attempt fails and thereby clears the
      // error, and the second sends this datagram. The refusal is kept in refused_. After eight
      // such retries a further refusal is returned as an error, so the loop ends.
      const ssize_t n = ::send(fd_, datagram.data(), datagram.size(), 0);
      if (n < 0 && errno == ECONNREFUSED && attempt < 8) {
        refused_ = true;
        continue;
      }
      if (n < 0) return os_fail(errno_error(errno));
      return static_cast<std::size_t>(n);
    }
  }

  OsResult<std::size_t> receive(std::span<std::uint8_t> buffer) override {
    // Reports a noted refusal once and clears it. The socket is not read in this call, so a
    // datagram already waiting is still there for the next one.
    if (std::exchange(refused_, false)) return os_fail(win_error(inet::WSAECONNRESET));
    while (true) {
      // MSG_TRUNC makes recv return the datagram's full length instead of the part that fitted. A
      // 600-byte datagram in a 512-byte buffer gives 600 and so WSAEMSGSIZE; it has left the queue
      // by then, and the rest of it is lost.
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_TRUNC);
      // An interrupted wait starts over with the full receive timeout.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return os_fail(errno_error(errno));
      if (static_cast<std::size_t>(n) > buffer.size()) return os_fail(win_error(inet::WSAEMSGSIZE));
      return static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
  SimNet& net_;
  bool refused_ = false;  // a refusal the last send met, for the next receive
};

// ICMP echo as the simulated PC can send it without raw sockets: the request travels as a UDP
// datagram to the address's echo responder, tagged with a sequence number so that a late
// answer to an earlier echo is never taken for this one.
class SimIcmpHandle final : public IcmpHandle {
 public:
  SimIcmpHandle(int fd, SimNet& net) : fd_(fd), net_(net) {}
  ~SimIcmpHandle() override { ::close(fd_); }

  // The first value of the result is 1 for an answered echo and 0 otherwise, followed by the
  // status and the round trip in milliseconds. Loopback is answered at once, without the network.
  IcmpEcho send_echo(const Ipv4& destination, std::span<const std::uint8_t> data,
                     std::chrono::milliseconds timeout) override {
    const auto start = SteadyClock::now();
    const auto deadline = start + timeout;
    if (is_loopback(destination)) return {1, 0, 0};
    const auto route = net_.network().icmp_route(destination);
    if (!route) {
      // Waits out the full timeout before reporting it, as an echo to a silent address would.
      std::this_thread::sleep_until(deadline);
      return {0, inet::IP_REQ_TIMED_OUT, 0};
    }
    const std::uint32_t seq = ++sequence_;
    // The number leads the data, high byte first: echo 258 starts with the bytes 0, 0, 1, 2.
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(seq >> 24), static_cast<std::uint8_t>(seq >> 16),
                                      static_cast<std::uint8_t>(seq >> 8), static_cast<std::uint8_t>(seq)};
    request.insert(request.end(), data.begin(), data.end());
    const sockaddr_in to = loopback_address({127, 0, 0, 1}, route->port);
    if (::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
      return {0, 11050, 0};  // IP_GENERAL_FAILURE
    }
    // One byte more than expected, so that a longer datagram shows a different length. With an
    // exact buffer it would be cut to the right size and could pass for the answer.
    std::vector<std::uint8_t> reply(request.size() + 1);
    while (true) {
      // Worked out again on each pass, so stray datagrams and interrupted waits do not extend the
      // timeout. Whole milliseconds are counted: with less than one left, the echo has timed out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (left.count() <= 0) return {0, inet::IP_REQ_TIMED_OUT, 0};
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = ::recv(fd_, reply.data(), reply.size(), 0);
      // The answer must repeat the request byte for byte, number included. Anything else, such as
      // a late answer to echo 4 during echo 5, is dropped and the wait goes on.
      if (n == static_cast<ssize_t>(request.size()) && std::equal(request.begin(), request.end(), reply.begin())) {
        const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
        return {1, 0, static_cast<std::uint32_t>(rtt.count())};
      }
    }
  }

 private:
  int fd_;
  SimNet& net_;
  std::uint32_t sequence_ = 0;
};

}  // namespace

std::optional<Ipv4> parse_sim_ipv4(std::string_view text) {
  Ipv4 out{};
  std::size_t pos = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    unsigned value = 0;
    // Stops at three digits, which also keeps value small. In "1.2.3.1234" the last part reads
    // 123, and the leftover 4 fails the check at the end.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    out[part] = static_cast<std::uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

std::optional<IpAddress> parse_sim_address(std::string_view text) {
  if (const auto v4 = parse_sim_ipv4(text)) return ipv4_address(*v4);
  in6_addr v6{};
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string copy(text);
  if (text.find(':') != std::string_view::npos && ::inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
    IpAddress out{inet::FAMILY_IPV6, std::vector<std::uint8_t>(16)};
    std::memcpy(out.bytes.data(), &v6, 16);
    return out;
  }
  return std::nullopt;
}

// Stops at the first defect with a MachineFileError that names the key. Sections that are left out
// give an empty configuration, in which best_interface falls back on the adapters' gateways.
SimNetConfig SimNetConfig::parse(const json& machine) {
  SimNetConfig c;
  const json& net = section(machine, "net");
  std::size_t n = 0;
  for (const json& a : list_section(net, "adapters")) c.adapters.push_back(read_adapter(a, n++));
  if (const auto best = net.find("best_interface"); best != net.end() && !best->is_null()) {
    // An object stands for a failure, as in {"fail": 1231}, and a plain number for the interface
    // index. At most one of the two fields gets set.
    if (best->is_object()) {
      if (!best->contains("fail")) bad("best_interface", "must be an index or {\"fail\": code}");
      c.best_interface_fail = read_u32(best->at("fail"), "best_interface.fail");
    } else {
      c.best_interface = read_u32(*best, "best_interface");
    }
  }
  for (const auto& [name, value] : section(net, "hosts").items()) {
    std::vector<std::string> addresses;
    if (value.is_string()) {
      addresses.push_back(value.get<std::string>());
    } else if (value.is_array()) {
      for (const json& e : value) {
        if (!e.is_string()) bad("hosts." + name, "must be an address or a list of addresses");
        addresses.push_back(e.get<std::string>());
      }
    } else {
      bad("hosts." + name, "must be an address or a list of addresses");
    }
    for (const std::string& a : addresses) {
      if (!parse_sim_address(a)) bad("hosts." + name, "not an IP address: " + a);
    }
    // Stored in lower case because resolve looks names up that way. Two names that differ only in
    // case share one entry, and the later one replaces the earlier.
    c.hosts[ascii_lower(name)] = std::move(addresses);
  }
  for (const auto& [address, desc] : section(net, "targets").items()) c.targets.push_back(read_target(address, desc));
  if (const auto mode = net.find("delivery_mode"); mode != net.end() && !mode->is_null()) {
    if (!mode->is_string()) bad("delivery_mode", "must be a text");
    c.delivery_mode = mode->get<std::string>();
  }
  for (const auto& [call, code] : section(net, "fail").items()) {
    bool known = false;
    for (std::string_view k : kFailureCalls) known = known || k == call;
    // Refusing unknown names catches a misspelt call, which would otherwise sit in the table and
    // have no effect.
    if (!known) bad("fail", "unknown call " + call);
    c.failures[call] = read_u32(code, "fail." + call);
  }
  return c;
}

SimNet::SimNet(SimMachine& machine, SimNetConfig config) : machine_(machine), config_(std::move(config)) {}

// Defined here, where SimNetwork is a complete type, as its deletion needs.
SimNet::~SimNet() = default;

std::optional<std::uint32_t> SimNet::failure(std::string_view call) const {
  return config_.failure(call);
}

std::optional<std::uint32_t> SimNetConfig::failure(std::string_view call) const {
  const auto it = failures.find(std::string(call));
  if (it == failures.end()) return std::nullopt;
  return it->second;
}

// Built by the first call that needs it, so a PC that sends no traffic has none. The lock makes
// threads that arrive together share one network, and the reference stays good after it is
// released because network_ is not replaced once set.
SimNetwork& SimNet::network() {
  std::lock_guard lock(mutex_);
  if (!network_) network_ = std::make_unique<SimNetwork>(config_.targets, config_.hosts);
  return *network_;
}

// Lists adapters that are down as well, told apart by their status. IPv6 gateways and DNS servers
// are included along with the IPv4 ones.
OsResult<std::vector<AdapterAddresses>> SimNet::ipv4_adapters() {
  if (const auto code = failure("adapters")) return os_fail(win_error(*code));
  SimDns dns(machine_);
  const std::vector<SimDnsInterface> interfaces = dns.interfaces();
  std::vector<AdapterAddresses> out;
  for (const SimAdapter& a : config_.adapters) {
    AdapterAddresses r;
    r.adapter_name = a.guid;
    r.friendly_name = utf8_to_utf16_lossy(a.name);
    for (const SimDnsInterface& i : interfaces) {
      // The DNS servers come from SimDns, matched by interface index and asked again on each call,
      // rather than from the adapter's own dns list. An adapter without a matching interface has
      // none.
      if (i.index != a.if_index) continue;
      for (const std::string& s : i.effective()) {
        // Unlike the gateways below, these texts were not checked by read_adapter at this point,
        // so one that is not an address is left out.
        if (auto address = parse_sim_address(s)) r.dns_servers.push_back(std::move(*address));
      }
    }
    for (const std::string& g : a.gateways) r.gateways.push_back(*parse_sim_address(g));
    r.transmit_link_speed = a.transmit_speed;
    r.receive_link_speed = a.receive_speed;
    r.if_index = a.if_index;
    r.if_type = a.if_type;
    r.oper_status = a.up ? inet::IF_OPER_STATUS_UP : inet::IF_OPER_STATUS_DOWN;
    out.push_back(std::move(r));
  }
  return out;
}

OsResult<std::uint32_t> SimNet::best_interface(const Ipv4& destination) {
  if (const auto code = failure("best_interface")) return os_fail(win_error(*code));
  if (config_.best_interface_fail) return os_fail(win_error(*config_.best_interface_fail));
  if (is_loopback(destination)) {
    for (const SimAdapter& a : config_.adapters) {
      if (a.if_type == inet::IF_TYPE_SOFTWARE_LOOPBACK) return a.if_index;
    }
  }
  if (config_.best_interface) return *config_.best_interface;
  // The default route: the first connected adapter with an IPv4 gateway.
  for (const SimAdapter& a : config_.adapters) {
    if (!a.up) continue;
    for (const std::string& g : a.gateways) {
      // An adapter whose gateways are all IPv6 is passed over, even when it is up.
      if (parse_sim_ipv4(g)) return a.if_index;
    }
  }
  return os_fail(win_error(inet::ERROR_NETWORK_UNREACHABLE));
}

OsResult<std::vector<IpAddress>> SimNet::resolve(std::string_view host, std::uint16_t) {
  if (const auto code = failure("resolve")) return os_fail(win_error(*code));
  if (const auto literal = parse_sim_address(host)) return std::vector<IpAddress>{*literal};
  const std::string key = ascii_lower(host);
  if (key == "localhost") return std::vector<IpAddress>{ipv4_address({127, 0, 0, 1})};
  const auto it = config_.hosts.find(key);
  if (it == config_.hosts.end()) return os_fail(win_error(inet::WSAHOST_NOT_FOUND));
  std::vector<IpAddress> out;
  // Parse has checked these addresses, so the result is used without a test.
  for (const std::string& a : it->second) out.push_back(*parse_sim_address(a));
  return out;
}

OsResult<std::unique_ptr<IcmpHandle>> SimNet::open_icmp() {
  if (const auto code = failure("open_icmp")) return os_fail(win_error(*code));
  // Close-on-exec keeps the socket out of programs that this process starts.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return os_fail(errno_error(errno));
  // Its echoes come back on loopback only.
  const sockaddr_in local = loopback_address({127, 0, 0, 1}, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    // Saved first, because close may change errno.
    const int e = errno;
    ::close(fd);
    return os_fail(errno_error(e));
  }
  return std::make_unique<SimIcmpHandle>(fd, *this);
}

// The socket starts unbound; its bind and connect keep it on loopback. The returned object takes
// over the descriptor.
OsResult<std::unique_ptr<UdpSocket>> SimNet::open_udp() {
  if (const auto code = failure("open_udp")) return os_fail(win_error(*code));
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return os_fail(errno_error(errno));
  return std::make_unique<SimUdpSocket>(fd, *this);
}

// Compares the whole text, so a script with so much as an extra space gets nullopt. With
// "delivery_mode" set it prints that text and exits 0; without it the PC behaves like a Windows
// that lacks the cmdlet, with exit code 1 and the error in the PC's language.
std::optional<ToolOutput> delivery_optimization_script(SimMachine& machine, std::string_view script) {
  if (script != "(Get-DOConfig).DownloadMode") return std::nullopt;
  const auto& mode = machine.sim_net().config().delivery_mode;
  if (mode) return ToolOutput{0, *mode + "\r\n", ""};
  const bool english = speaks_english(machine.machine());
  return ToolOutput{1, "",
                    powershell_error(english, "Get-DOConfig",
                                     english ? "The term 'Get-DOConfig' is not recognized as the name of a cmdlet, "
                                               "function, script file, or operable program."
                                             : "O termo 'Get-DOConfig' não é reconhecido como nome de cmdlet, função, "
                                               "arquivo de script ou programa operável.",
                                     "ObjectNotFound: (Get-DOConfig:String) [], CommandNotFoundException",
                                     "CommandNotFoundException")};
}

}  // namespace quorvel::platform::sim
