#pragma once

// Waits on the real clock that a stop request ends early: the one way every backend's real
// clock does it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace quorvel::platform {

inline void real_sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  (void)stopped.wait_for(lock, stop, duration, [] { return false; });
}

inline void real_wait_for_stop(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  (void)stopped.wait(lock, stop, [] { return false; });
}

}  // namespace quorvel::platform
