#pragma once

// Areas of the simulated PC that no feature uses yet; they grow with the features.

#include "platform/counters.hpp"
#include "platform/displays.hpp"
#include "platform/graphics.hpp"
#include "platform/net.hpp"
#include "platform/system_info.hpp"

namespace quorvel::platform::sim {

class SimCounters final : public Counters {};
class SimGraphics final : public Graphics {};
class SimDisplays final : public Displays {};
class SimSystemInfo final : public SystemInfo {};
class SimNet final : public Net {};

}  // namespace quorvel::platform::sim
