#pragma once

// The parts of AppState that other areas own, as stand-ins until those areas build them. Each
// area replaces its stand-in with its own type (include its header here and delete the
// struct); the AppState member keeps its name, its lock and its initial value.

#include <string>

#include "hardware/metrics.hpp"  // MetricsSampler

namespace quorvel {

// Diagnostics: the check-up report.
struct ScanReport {};

// Game library: one installed game (subsystems outside the game library read these two).
struct GameInfo {
  std::string name;
  std::string installDir;
};

// Game sessions: the running game session.
struct ActiveSession {};

}  // namespace quorvel
