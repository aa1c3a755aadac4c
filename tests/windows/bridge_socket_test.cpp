// quorvel-dev serve's listening socket on Windows.

#include <gtest/gtest.h>

#include "bridge_server.hpp"

namespace quorvel::dev {
namespace {

BOOL option(SOCKET sock, int name) {
  BOOL on = FALSE;
  int length = sizeof on;
  EXPECT_EQ(getsockopt(sock, SOL_SOCKET, name, reinterpret_cast<char*>(&on), &length), 0) << WSAGetLastError();
  return on;
}

// With SO_REUSEADDR another program could bind the same port and take the page's calls, with
// this run's token; Windows keeps the port to its first socket only with SO_EXCLUSIVEADDRUSE.
TEST(BridgeSocket, TheListeningPortIsTheServersAlone) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(sock, INVALID_SOCKET);
  bridge_socket_options(sock);
  EXPECT_TRUE(option(sock, SO_EXCLUSIVEADDRUSE));
  EXPECT_FALSE(option(sock, SO_REUSEADDR));
  closesocket(sock);
  WSACleanup();
}

}  // namespace
}  // namespace quorvel::dev
