#pragma once

// Time, injectable so that waits and time-outs can run on simulated time in tests.

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace quorvel::platform {

// Milliseconds since 1970 of a wall-clock time; 0 for anything earlier.
[[nodiscard]] inline std::uint64_t unix_millis(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Whole seconds since 1970 of a wall-clock time; 0 for anything earlier.
[[nodiscard]] inline std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto s = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  return s <= 0 ? 0 : static_cast<std::uint64_t>(s);
}

// FILETIME of a wall-clock time: 100-nanosecond intervals since 1601-01-01 UTC (times before
// 1970 count as 1970).
[[nodiscard]] inline std::uint64_t filetime_of(std::chrono::system_clock::time_point time) {
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;
  const auto units =
      std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(time.time_since_epoch()).count();
  return units <= 0 ? kUnixEpoch : kUnixEpoch + static_cast<std::uint64_t>(units);
}

class Clock {
 public:
  virtual ~Clock() = default;

  // The wall clock (GetSystemTimePreciseAsFileTime).
  virtual std::chrono::system_clock::time_point now() = 0;
  // A clock that never goes back, for durations and time-outs.
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
  // Blocks the calling thread for the duration.
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
  // Blocks the calling thread for the duration, or until a stop is requested of `stop` if that
  // comes first (returns at once when it already was). Safe from several threads.
  virtual void sleep_for(std::chrono::milliseconds duration, std::stop_token stop) = 0;
  // Blocks the calling thread until a stop is requested of `stop`, however long that takes
  // (returns at once when it already was). Safe from several threads.
  virtual void wait_for_stop(std::stop_token stop) = 0;
};

}  // namespace quorvel::platform
