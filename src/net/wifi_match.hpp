#pragma once

// The Wi-Fi match mode of a game session: process-wide, behind its own lock. A session start
// sets it active and keeps the WLAN client handle open (the interface settings last while it
// is open); the session's end closes the handle and marks it inactive. net_status reads the
// active flag.

#include <memory>

#include "lib/guarded.hpp"
#include "platform/net.hpp"

namespace quorvel {

struct WifiMatch {
  bool active = false;
  std::unique_ptr<platform::WlanClient> handle;  // meaningful only while active
};

// The one slot of the process, inactive at first.
[[nodiscard]] Guarded<WifiMatch>& wifi_match_slot();

}  // namespace quorvel
