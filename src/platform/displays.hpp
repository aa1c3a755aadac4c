#pragma once

// Displays attached to the desktop, their modes and refresh-rate changes.
// The calls are added with the features that use them.

namespace quorvel::platform {

class Displays {
 public:
  virtual ~Displays() = default;
};

}  // namespace quorvel::platform
