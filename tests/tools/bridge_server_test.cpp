/*
 * Runs the bridge server inside the test process and talks to it through one raw loopback socket,
 * so that connection reuse and socket options can be observed directly. Twenty requests go out one
 * after another on the same descriptor, each waiting for its complete answer. The test then looks
 * for the server's end among the process's own descriptors and reads its TCP_NODELAY flag, which
 * works because both ends live in the same process.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "bridge_server.hpp"

namespace quorvel::dev {
namespace {

// Gives 0 for a closed descriptor, a non-socket, a missing peer or a family other than IPv4, so a
// caller may probe arbitrary descriptor numbers.
std::uint16_t port_of(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0 || address.sin_family != AF_INET) return 0;
  return ntohs(address.sin_port);
}

// One request on an open connection; the whole response (headers and a Content-Length body).
std::optional<std::string> exchange(int fd, int port) {
  const std::string request = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return std::nullopt;
  std::string response;
  char buffer[4096];
  // An answer may arrive in several pieces. The body length is unknown until the blank line is in,
  // after which the size must reach head_end + 4 + body.
  while (true) {
    const std::size_t head_end = response.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const std::size_t at = response.find("Content-Length: ");
      // "Content-Length: " is 16 characters long, and stoul stops at the carriage return after the
      // digits.
      const std::size_t body = at == std::string::npos ? 0 : std::stoul(response.substr(at + 16));
      if (response.size() >= head_end + 4 + body) return response;
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    response.append(buffer, static_cast<std::size_t>(n));
  }
}

// The bridge server keeps one connection for many calls and sends each answer at once.
TEST(BridgeServer, OneConnectionServesManyCallsWithoutNagle) {
  httplib::Server server;
  const int port = bind_bridge_server(server, 0);
  server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
  ASSERT_GT(port, 0);
  std::thread listening([&] { server.listen_after_bind(); });

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  for (int call = 1; call <= 20; ++call) {
    SCOPED_TRACE(call);
    const auto response = exchange(client, port);
    ASSERT_TRUE(response.has_value()) << "the server closed the connection";
    EXPECT_TRUE(response->ends_with("pong"));
    EXPECT_EQ(response->find("Connection: close"), std::string::npos);
  }

  // The server's end of this connection, found among this process's descriptors.
  const std::uint16_t client_port = port_of(client, false);
  std::optional<int> nodelay;
  for (int fd = 0; fd < 4096 && !nodelay; ++fd) {
    // The listening socket has the same local port but no peer, so its peer port reads as 0 and it
    // is passed over.
    if (fd == client || port_of(fd, false) != port || port_of(fd, true) != client_port) continue;
    int on = 0;
    socklen_t length = sizeof on;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0) nodelay = on;
  }
  ASSERT_TRUE(nodelay.has_value());
  EXPECT_NE(*nodelay, 0);

  close(client);
  // stop() makes listen_after_bind() return; without it the join would wait forever.
  server.stop();
  listening.join();
}

}  // namespace
}  // namespace quorvel::dev
