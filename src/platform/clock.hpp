#pragma once

// Time, injectable so that waits and time-outs can run on simulated time in tests.

#include <chrono>

namespace quorvel::platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // The wall clock (GetSystemTimePreciseAsFileTime).
  virtual std::chrono::system_clock::time_point now() = 0;
  // A clock that never goes back, for durations and time-outs.
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
  // Blocks the calling thread for the duration.
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

}  // namespace quorvel::platform
