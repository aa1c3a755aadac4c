/*
 * One thread does all the traffic: it waits in poll for a datagram, the next due reply or a
 * wake-up, records what came, asks the script for replies and queues them by due time. Other
 * threads read only the port, fixed before the thread starts, and a copy of the received list,
 * which a mutex guards. Destruction sets a flag, wakes the thread, joins it and only then closes
 * the descriptors, so the loop never works on a closed one.
 */
#pragma once

// A UDP peer on 127.0.0.1 for the network tests: for every datagram it receives, a script says
// what to send back and after how long (an echo with a delay, a stale echo, junk, silence, a
// scripted DNS answer). It never sends anywhere but to the loopback address that wrote to it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvel::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct PeerReply {
  std::chrono::milliseconds delay{0};
  Bytes bytes;
};

class LoopbackPeer {
 public:
  // index: how many datagrams came before this one.
  using Script = std::function<std::vector<PeerReply>(std::size_t index, const Bytes& datagram)>;

  explicit LoopbackPeer(Script script) : script_(std::move(script)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is left at 0, so the kernel picks a free one and several peers can live side by
    // side; getsockname reads back which.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("loopback peer: no socket");
    }
    port_ = ntohs(addr.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last: run() uses fd_ and wake_ without a lock, so both must be set before the thread
    // exists.
    thread_ = std::thread([this] { run(); });
  }
  ~LoopbackPeer() {
    stop_ = true;
    // The eventfd is never read, so it stays readable: even a poll entered just after this write
    // returns at once, and the join cannot hang on an endless wait.
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(fd_);
    ::close(wake_);
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::vector<Bytes> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // The scripts the tests use most.
  static Script echo(std::chrono::milliseconds delay) {
    return [delay](std::size_t, const Bytes& d) { return std::vector<PeerReply>{{delay, d}}; };
  }
  static Script silent() {
    return [](std::size_t, const Bytes&) { return std::vector<PeerReply>{}; };
  }

 private:
  struct Due {
    std::chrono::steady_clock::time_point at;
    sockaddr_in to;
    Bytes bytes;
    bool operator>(const Due& o) const { return at > o.at; }
  };

  Script script_;
  int fd_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Bytes> received_;
  std::thread thread_;

  void run() {
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    Bytes buffer(65536);
    while (!stop_) {
      int timeout = -1;
      if (!due.empty()) {
        // Rounded up, so that poll does not return just before the reply is due and spin: 0.4 ms
        // left waits 1 ms. An overdue reply gives 0, since a negative time-out would wait for
        // ever.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due.top().at - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
      }
      pollfd fds[2] = {{wake_, POLLIN, 0}, {fd_, POLLIN, 0}};
      ::poll(fds, 2, timeout);
      if (stop_) break;
      // Empties the socket before sending; it is non-blocking, so recvfrom fails once nothing is
      // left.
      while (true) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        Bytes datagram(buffer.begin(), buffer.begin() + n);
        std::size_t index = 0;
        {
          // The lock covers the list alone; the script runs outside it.
          std::lock_guard lock(mutex_);
          index = received_.size();
          received_.push_back(datagram);
        }
        const auto now = std::chrono::steady_clock::now();
        for (PeerReply& r : script_(index, datagram)) due.push({now + r.delay, from, std::move(r.bytes)});
      }
      const auto now = std::chrono::steady_clock::now();
      while (!due.empty() && due.top().at <= now) {
        // A reference into the queue, valid only until pop.
        const Due& d = due.top();
        (void)::sendto(fd_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
        due.pop();
      }
    }
  }
};

}  // namespace quorvel::testing
