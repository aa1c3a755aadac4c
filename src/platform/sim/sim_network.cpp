#include "platform/sim/sim_network.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <queue>
#include <random>
#include <set>
#include <stdexcept>

#include "common/fatal_error.hpp"
#include "platform/sim/sim_values.hpp"

namespace quorvel::platform::sim {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint16_t kDnsPort = 53;
// Larger than any UDP payload over IPv4 can be, so a received datagram is never cut off.
constexpr std::size_t kMaxDatagram = 65536;

// A UDP socket on 127.0.0.1 with a port the system chooses; answers the descriptor and port.
std::pair<int, std::uint16_t> bind_loopback() {
  // Non-blocking is required: run() reads each socket until recvfrom fails, and a blocking socket
  // would hang the thread there.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error(std::string("simulated network: socket: ") + std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 in the bind lets the system choose; getsockname then writes the chosen port back into
  // addr.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    throw std::runtime_error(std::string("simulated network: bind on loopback: ") + std::strerror(e));
  }
  return {fd, ntohs(addr.sin_port)};
}

// High byte first, as DNS wants it: 300 becomes 0x01 0x2C.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Takes the first IPv4 text listed for the name; a host with only IPv6 entries falls through to
// the made-up address. The lookup is exact, so the name must already be in lower case, as
// sim_dns_answer makes it.
Ipv4 address_for_name(const std::string& name, const std::map<std::string, std::vector<std::string>>& hosts) {
  if (const auto it = hosts.find(name); it != hosts.end()) {
    for (const std::string& text : it->second) {
      if (const auto a = parse_sim_ipv4(text)) return *a;
    }
  }
  // Somewhere in a block of public addresses, the same for a name every time.
  const std::uint64_t h = stable_hash(name);
  return {104, static_cast<std::uint8_t>(16 + h % 16), static_cast<std::uint8_t>(h >> 8),
          static_cast<std::uint8_t>(1 + (h >> 16) % 254)};
}

}  // namespace

// Builds the reply by copying header and question, patching the flags and counts, and appending at
// most one A record. Returns none for anything but a standard query with exactly one question,
// which run() then leaves unanswered. After a failure, name may hold a partly read name.
std::optional<std::vector<std::uint8_t>> sim_dns_answer(const std::vector<std::uint8_t>& query,
                                                        const std::map<std::string, std::vector<std::string>>& hosts,
                                                        std::string& name) {
  if (query.size() < 12) return std::nullopt;
  const bool response = (query[2] & 0x80) != 0;
  const unsigned opcode = (query[2] >> 3) & 0x0F;
  const unsigned questions = (query[4] << 8) | query[5];
  if (response || opcode != 0 || questions != 1) return std::nullopt;
  std::size_t pos = 12;
  name.clear();
  while (true) {
    if (pos >= query.size()) return std::nullopt;
    const std::size_t len = query[pos++];
    if (len == 0) break;
    // A label length above 63 also covers compression pointers (0xC0 and up), which are refused
    // here. The second test keeps the copy below inside the query.
    if (len > 63 || pos + len > query.size() || name.size() + len + 1 > 254) return std::nullopt;
    if (!name.empty()) name.push_back('.');
    for (std::size_t i = 0; i < len; ++i) {
      const char c = static_cast<char>(query[pos + i]);
      name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    pos += len;
  }
  if (pos + 4 > query.size()) return std::nullopt;
  const unsigned qtype = (query[pos] << 8) | query[pos + 1];
  const unsigned qclass = (query[pos + 2] << 8) | query[pos + 3];
  const std::size_t question_end = pos + 4;
  // Type A in class IN. Other questions get a reply without error and without records, so the
  // asker need not wait for a timeout.
  const bool address = qtype == 1 && qclass == 1;

  // Whatever follows the question, such as an EDNS record, is left out, which is why the authority
  // and additional counts are zeroed below.
  std::vector<std::uint8_t> out(query.begin(), query.begin() + static_cast<std::ptrdiff_t>(question_end));
  // QR, the query's opcode and RD kept, RA set, no error.
  out[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x79));
  out[3] = 0x80;
  out[6] = 0;
  out[7] = address ? 1 : 0;
  out[8] = out[9] = out[10] = out[11] = 0;
  if (address) {
    // A compression pointer to offset 12, where the question starts right after the header.
    put16(out, 0xC00C);  // the question's name
    put16(out, 1);
    put16(out, 1);
    put16(out, 0);
    put16(out, 300);  // time to live
    put16(out, 4);
    const Ipv4 a = address_for_name(name, hosts);
    out.insert(out.end(), a.begin(), a.end());
  }
  return out;
}

struct SimNetwork::Responder {
  Ipv4 address{};
  bool icmp = false;
  std::vector<std::uint16_t> udp_echo;
  int echo_fd = -1;
  std::uint16_t echo_port = 0;
  SimLink echo_link;
  int dns_fd = -1;
  std::uint16_t dns_port = 0;
  SimLink dns_link;
  double miss_ms = 0;
  std::set<std::string> cached;  // names this resolver has met (thread only)
};

// An answer waiting for its due time. It goes out through the socket the request came in on, so
// the client sees the reply come from the port it wrote to.
struct SimNetwork::Pending {
  SteadyClock::time_point due;
  int fd = -1;
  sockaddr_in peer{};
  std::vector<std::uint8_t> bytes;

  // Used through std::greater, which turns the priority queue around so that the earliest due time
  // is on top.
  bool operator>(const Pending& other) const { return due > other.due; }
};

SimNetwork::SimNetwork(const std::vector<SimTarget>& targets,
                       const std::map<std::string, std::vector<std::string>>& hosts)
    : hosts_(hosts) {
  // The destructor does not run when the constructor throws, so the sockets opened so far are
  // closed here.
  const auto close_all = [this] {
    for (const Responder& r : responders_) {
      if (r.echo_fd >= 0) ::close(r.echo_fd);
      if (r.dns_fd >= 0) ::close(r.dns_fd);
    }
    if (sink_fd_ >= 0) ::close(sink_fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
  };
  try {
    for (const SimTarget& t : targets) {
      Responder r;
      r.address = t.address;
      r.icmp = t.icmp;
      r.udp_echo = t.udp_echo;
      r.echo_link = t.link;
      r.miss_ms = t.miss_ms;
      // Stored before its sockets are opened, so that close_all finds them if a later step throws.
      responders_.push_back(r);
      Responder& added = responders_.back();
      // ICMP and all UDP echo ports of a target share this one socket.
      if (t.icmp || !t.udp_echo.empty()) std::tie(added.echo_fd, added.echo_port) = bind_loopback();
      if (t.resolver) {
        added.dns_link = *t.resolver;
        std::tie(added.dns_fd, added.dns_port) = bind_loopback();
      }
    }
    std::tie(sink_fd_, sink_port_) = bind_loopback();
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) throw std::runtime_error(std::string("simulated network: eventfd: ") + std::strerror(errno));
    // Last step on purpose: the thread walks responders_ without a lock, so the list must be
    // complete. An exception leaving the thread would end the process, hence the catch.
    thread_ = std::thread([this] {
      try {
        run();
      } catch (...) {
        report_current_exception();
      }
    });
  } catch (...) {
    close_all();
    throw;
  }
}

SimNetwork::~SimNetwork() {
  // Set before the write, so that the woken thread sees it and leaves its loop.
  stop_ = true;
  const std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  for (const Responder& r : responders_) {
    if (r.echo_fd >= 0) ::close(r.echo_fd);
    if (r.dns_fd >= 0) ::close(r.dns_fd);
  }
  ::close(sink_fd_);
  ::close(wake_fd_);
}

// The first responder with the address decides. Port 53 goes to its resolver if it has one,
// otherwise it counts as an ordinary echo port. Everything else goes to the sink, where the sender
// meets silence instead of a refused port.
LoopbackPort SimNetwork::udp_route(const Ipv4& address, std::uint16_t port) const {
  for (const Responder& r : responders_) {
    if (r.address != address) continue;
    if (port == kDnsPort && r.dns_fd >= 0) return {r.dns_port};
    for (const std::uint16_t p : r.udp_echo) {
      if (p == port) return {r.echo_port};
    }
    break;
  }
  return {sink_port_};
}

// None means no echo reply will come, either because the address is unknown or because its target
// has ICMP off.
std::optional<LoopbackPort> SimNetwork::icmp_route(const Ipv4& address) const {
  for (const Responder& r : responders_) {
    if (r.address == address) return r.icmp ? std::optional<LoopbackPort>(LoopbackPort{r.echo_port}) : std::nullopt;
  }
  return std::nullopt;
}

void SimNetwork::run() {
  std::mt19937_64 random(std::random_device{}());
  std::uniform_real_distribution<double> percent(0.0, 100.0);
  const auto delay = [&](const SimLink& link, double extra_ms) {
    double ms = link.latency_ms + extra_ms;
    // The distribution takes a rate, so 1 / jitter makes the mean extra delay equal the jitter:
    // latency 9 and jitter 1.5 average 10.5 ms. Zero is skipped to avoid dividing by it.
    if (link.jitter_ms > 0) ms += std::exponential_distribution<double>(1.0 / link.jitter_ms)(random);
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(ms));
  };

  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
  std::vector<pollfd> fds;
  fds.push_back({wake_fd_, POLLIN, 0});
  fds.push_back({sink_fd_, POLLIN, 0});
  for (const Responder& r : responders_) {
    if (r.echo_fd >= 0) fds.push_back({r.echo_fd, POLLIN, 0});
    if (r.dns_fd >= 0) fds.push_back({r.dns_fd, POLLIN, 0});
  }
  std::vector<std::uint8_t> buffer(kMaxDatagram);

  while (!stop_) {
    timespec wait{};
    // With nothing pending, the null timeout sleeps until a request or the destructor's wake-up
    // arrives.
    timespec* timeout = nullptr;
    if (!pending.empty()) {
      // An answer already overdue gives zero, since ppoll rejects a negative timeout.
      const auto left = std::max(SteadyClock::duration::zero(), pending.top().due - SteadyClock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait.tv_sec = static_cast<time_t>(ns / 1000000000);
      wait.tv_nsec = static_cast<long>(ns % 1000000000);
      timeout = &wait;
    }
    for (pollfd& p : fds) p.revents = 0;
    if (::ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("simulated network: ppoll: ") + std::strerror(errno));
    }
    if (stop_) break;

    for (const pollfd& p : fds) {
      if ((p.revents & POLLIN) == 0 || p.fd == wake_fd_) continue;
      while (true) {
        sockaddr_in peer{};
        socklen_t peer_len = sizeof peer;
        const ssize_t n =
            ::recvfrom(p.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peer_len);
        if (n < 0) break;  // drained (or a refusal reported for an earlier answer)
        // Read and discarded, so that the sink does not stay readable and keep the loop spinning.
        if (p.fd == sink_fd_) continue;
        for (Responder& r : responders_) {
          if (p.fd == r.echo_fd) {
            // The draw is at least 0 and below 100, so a loss of 0 drops nothing and 100 drops
            // everything.
            if (percent(random) < r.echo_link.loss_pct) break;
            // Each answer draws its own jitter, so answers can overtake one another.
            pending.push({SteadyClock::now() + delay(r.echo_link, 0), p.fd, peer,
                          std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n)});
            break;
          }
          if (p.fd == r.dns_fd) {
            if (percent(random) < r.dns_link.loss_pct) break;
            std::string name;
            auto answer = sim_dns_answer(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n), hosts_, name);
            if (!answer) break;
            // insert reports whether the name is new, so only the first query answered for it pays
            // miss_ms. A query lost above does not count as met.
            const double miss = r.cached.insert(name).second ? r.miss_ms : 0.0;
            pending.push({SteadyClock::now() + delay(r.dns_link, miss), p.fd, peer, std::move(*answer)});
            break;
          }
        }
      }
    }
    const auto now = SteadyClock::now();
    while (!pending.empty() && pending.top().due <= now) {
      const Pending& p = pending.top();
      (void)::sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.peer),
                     sizeof p.peer);
      // Popped only after sending, because p refers to the element in the queue.
      pending.pop();
    }
  }
}

}  // namespace quorvel::platform::sim
