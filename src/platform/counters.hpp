#pragma once

// Performance counters (PDH-style queries by English counter path).
// The calls are added with the features that use them.

namespace quorvel::platform {

class Counters {
 public:
  virtual ~Counters() = default;
};

}  // namespace quorvel::platform
