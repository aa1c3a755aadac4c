#pragma once

// The frame statistics of one capture, as a game session's summary keeps them.

#include <cstdint>
#include <optional>

#include "common/json.hpp"

namespace quorvel {

struct FpsStats {
  std::uint64_t frames = 0;     // frames counted on the chosen swap chain, after its warm-up
  float seconds = 0;            // sum of their frame times
  float avgFps = 0;             // frames / seconds
  float low1Fps = 0;            // FPS of the frame time 99 % of the frames do not exceed
  float low01Fps = 0;           // the same at 99.9 %
  std::uint32_t stutters = 0;
  std::optional<float> gpuBusy; // share (0 to 1) of the frame time the GPU was busy
  std::optional<float> cpuBusy; // share (0 to 1) of the frame time the CPU was busy

  bool operator==(const FpsStats&) const = default;
};

// The eight keys in order; absent shares are null. A non-finite count of seconds or FPS is
// written as a number (NaN as 0), since its reader takes no null there.
[[nodiscard]] Json to_json(const FpsStats& stats);
// An object, or an array of the eight values in key order. Every key may be missing (numbers
// read 0, shares absent); unknown keys are skipped; a wrong type or a key given twice throws
// JsonInvalid.
[[nodiscard]] FpsStats read_fps_stats(const Json& value);

}  // namespace quorvel
