#pragma once

// How quorvel-dev serve's HTTP server treats its connections.

#include <httplib.h>

namespace quorvel::dev {

// The options of the listening socket, before it is bound (the build picks the file:
// bridge_socket_posix.cpp or bridge_socket_windows.cpp). On Windows the address is the server's
// alone (SO_EXCLUSIVEADDRUSE): with the library's own choice, SO_REUSEADDR, another program
// could bind the same port and receive the page's calls, this run's token included.
void bridge_socket_options(socket_t sock);

// The library answers in two writes (headers, then body). With Nagle's algorithm on, the body
// waits for the acknowledgement of the headers, which a browser delays by about 40 ms: every
// bridge call would cost that much. Connections also stay open for many requests instead of
// the library's five, so a page's calls do not each pay for a new connection. Call it before
// the server binds: both socket settings are made with the listening socket.
inline void tune_bridge_server(httplib::Server& server) {
  server.set_socket_options(bridge_socket_options);
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100'000);
  server.set_keep_alive_timeout(1);  // an idle connection never holds the end of the run for long
}

}  // namespace quorvel::dev
