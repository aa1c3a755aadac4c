#pragma once

// Areas of the simulated PC that no feature uses yet; they grow with the features.

#include "platform/net.hpp"

namespace quorvel::platform::sim {

class SimNet final : public Net {};

}  // namespace quorvel::platform::sim
