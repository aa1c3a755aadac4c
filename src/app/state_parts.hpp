#pragma once

// The parts of AppState that other areas own, as stand-ins until those areas build them. Each
// area replaces its stand-in with its own type (include its header here and delete the
// struct); the AppState member keeps its name, its lock and its initial value.

#include <string>

#include "gameopt/game_index.hpp"      // GameInfo, GameByExe, ProfileExes
#include "hardware/metrics.hpp"         // MetricsSampler
#include "session/active_session.hpp"  // ActiveSession

namespace quorvel {

// Diagnostics: the check-up report.
struct ScanReport {};

// Game library: one installed game, the executable map and the set of game executables.
using gameopt::GameByExe;
using gameopt::GameInfo;
using gameopt::ProfileExes;

}  // namespace quorvel
