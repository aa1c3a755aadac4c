#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "platform/clock.hpp"

namespace quorvel::platform::sim {

class RealClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override;
  std::chrono::steady_clock::time_point steady_now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
  void sleep_for(std::chrono::milliseconds duration, std::stop_token stop) override;
  void wait_for_stop(std::stop_token stop) override;
};

// Simulated time for tests. It moves only when told to: `advance` moves it and wakes every
// sleeper whose time has come. With `auto_advance`, a sleeper moves it itself and returns at
// once, for code whose waits should simply pass (a wait for a stop alone still waits for it).
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start, bool auto_advance = false);

  std::chrono::system_clock::time_point now() override;
  std::chrono::steady_clock::time_point steady_now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
  void sleep_for(std::chrono::milliseconds duration, std::stop_token stop) override;
  void wait_for_stop(std::stop_token stop) override;

  void advance(std::chrono::milliseconds duration);
  // Threads blocked in one of the waits right now.
  [[nodiscard]] int sleepers();
  // Waits that blocked since the clock was made: each ends in one wake-up of its thread.
  [[nodiscard]] int waits_begun();

 private:
  std::mutex mutex_;
  std::condition_variable_any moved_;
  std::chrono::milliseconds elapsed_{0};
  std::chrono::system_clock::time_point start_;
  bool auto_advance_;
  int sleepers_ = 0;
  int waits_begun_ = 0;
};

}  // namespace quorvel::platform::sim
