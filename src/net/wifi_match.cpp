/*
 * Creates the slot on the first call; C++ makes that initialization thread-safe.
 */
#include "net/wifi_match.hpp"

namespace quorvel {

Guarded<WifiMatch>& wifi_match_slot() {
  static Guarded<WifiMatch> slot;
  return slot;
}

}  // namespace quorvel
