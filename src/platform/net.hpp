#pragma once

// Network: IPv4 adapters, best interface, ICMP echo, UDP sockets, WLAN interfaces.
// The calls are added with the features that use them.

namespace quorvel::platform {

class Net {
 public:
  virtual ~Net() = default;
};

}  // namespace quorvel::platform
