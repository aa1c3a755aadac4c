#include "bridge_server.hpp"

namespace quorvel::dev {

// SO_EXCLUSIVEADDRUSE alone: Windows refuses it on a socket that has SO_REUSEADDR, which the
// library sets first, so its own pair leaves the port open to a second bind.
void bridge_socket_options(socket_t sock) {
  BOOL yes = TRUE;
  (void)setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace quorvel::dev
