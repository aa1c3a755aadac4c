#pragma once

// Memory, processors, power status, computer name, tick count.
// The calls are added with the features that use them.

namespace quorvel::platform {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
};

}  // namespace quorvel::platform
