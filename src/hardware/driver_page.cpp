/*
 * Picks a vendor's page by searching the lower-cased GPU name, testing NVIDIA first; an empty name
 * ends at Intel's page.
 */
#include "hardware/driver_page.hpp"

#include "common/text.hpp"

namespace quorvel {

std::string_view driver_page_for_gpu(std::string_view name) {
  const std::string lower = to_lower(name);
  if (lower.find("nvidia") != std::string::npos) return kNvidiaDriverPage;
  if (lower.find("amd") != std::string::npos || lower.find("advanced micro") != std::string::npos)
    return kAmdDriverPage;
  return kIntelDriverPage;
}

}  // namespace quorvel
