#pragma once

// The stored record of a finished game session, as the state file keeps it (newest first, at
// most 100).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "fps/fps_stats.hpp"

namespace quorvel {

struct SessionSummary {
  std::string game;                   // the game's display name
  std::uint64_t startedAt = 0;        // Unix seconds
  std::uint64_t durationSecs = 0;
  std::uint32_t frozenApps = 0;
  float avgCpu = 0;
  float peakRam = 0;
  std::optional<float> avgGpu;
  std::optional<float> gpuBusyShare;
  std::optional<FpsStats> fps;
  bool profileApplied = false;
  std::vector<std::string> tweaks;

  bool operator==(const SessionSummary&) const = default;
};

// All eleven keys in order, null for an absent value. A non-finite avgCpu or peakRam is
// written as a number (NaN as 0): a null there would make the whole state file unreadable.
[[nodiscard]] Json to_json(const SessionSummary& summary);

// An object, or an array of the values in key order. game, startedAt, durationSecs,
// frozenApps, avgCpu and peakRam are required; the others default (null, false, empty);
// unknown keys are skipped; a missing required key, a wrong type or a key given twice throws
// JsonInvalid.
[[nodiscard]] SessionSummary read_session_summary(const Json& value);

}  // namespace quorvel
