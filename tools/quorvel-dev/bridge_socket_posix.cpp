#include "bridge_server.hpp"

namespace quorvel::dev {

// The library's own choice: a restarted server can bind its port again at once.
void bridge_socket_options(socket_t sock) { httplib::default_socket_options(sock); }

}  // namespace quorvel::dev
