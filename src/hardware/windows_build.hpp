#pragma once

// The Windows build and the feature update it belongs to, from the registry. Never fails: what
// cannot be read is 0 or empty.

#include <cstdint>
#include <string>

#include "platform/registry.hpp"

namespace quorvel {

struct WindowsVersion {
  std::uint32_t build = 0;       // CurrentBuild; 0 when it cannot be read
  std::string display_version;   // DisplayVersion ("23H2"); empty when it cannot be read

  bool operator==(const WindowsVersion&) const = default;
};

[[nodiscard]] WindowsVersion windows_build(platform::Registry& registry);

}  // namespace quorvel
