#pragma once

// How quorvel-dev serve's HTTP server treats its connections.

#include <string>

#include <httplib.h>

namespace quorvel::dev {

// The options of the listening socket, given before it is bound (the build picks the file:
// bridge_socket_posix.cpp or bridge_socket_windows.cpp). On Windows the address is the server's
// alone (SO_EXCLUSIVEADDRUSE): with the library's own choice, SO_REUSEADDR, another program
// could bind the same port and receive the page's calls, this run's token included.
void bridge_socket_options(socket_t sock);

// Makes the server's listening socket on 127.0.0.1 (port 0: one of the system's choosing) and
// answers the port, or -1 when it cannot listen there.
//
// The library answers in two writes (headers, then body). With Nagle's algorithm on, the body
// waits for the acknowledgement of the headers, which a client delays by about 40 ms: every
// bridge call would cost that much. The library sets TCP_NODELAY only while it makes the
// listening socket (the accepted connections inherit it from there), so the option is given
// here, before the bind, and never after. Connections also stay open for many requests instead
// of the library's five, so a page's calls do not each pay for a new connection.
inline int bind_bridge_server(httplib::Server& server, int port) {
  server.set_socket_options(bridge_socket_options);
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100'000);
  server.set_keep_alive_timeout(1);  // an idle connection never holds the end of the run for long
  const std::string host = "127.0.0.1";
  if (port == 0) return server.bind_to_any_port(host);
  return server.bind_to_port(host, port) ? port : -1;
}

}  // namespace quorvel::dev
