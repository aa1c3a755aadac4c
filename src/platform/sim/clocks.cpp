/*
 * Two clocks behind one interface: one hands each call to the system's time, the other keeps a
 * counter that moves only through advance or an auto-advancing sleep. On the manual clock both
 * kinds of time come from that counter, so they move together, and each access holds mutex_.
 * Waiters block on moved_, which is notified whenever the counter moves.
 */
#include "platform/sim/clocks.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/real_time.hpp"

namespace quorvel::platform::sim {

std::chrono::system_clock::time_point RealClock::now() { return std::chrono::system_clock::now(); }
std::chrono::steady_clock::time_point RealClock::steady_now() { return std::chrono::steady_clock::now(); }
void RealClock::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void RealClock::sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
  real_sleep_for(duration, std::move(stop));
}

void RealClock::wait_for_stop(std::stop_token stop) { real_wait_for_stop(std::move(stop)); }

ManualClock::ManualClock(std::chrono::system_clock::time_point start, bool auto_advance)
    : start_(start), auto_advance_(auto_advance) {}

std::chrono::system_clock::time_point ManualClock::now() {
  std::lock_guard lock(mutex_);
  return start_ + elapsed_;
}

std::chrono::steady_clock::time_point ManualClock::steady_now() {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::time_point(elapsed_);
}

// A token no one can stop: the one wait serves both.
void ManualClock::sleep_for(std::chrono::milliseconds duration) { sleep_for(duration, std::stop_token{}); }

void ManualClock::sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (stop.stop_requested()) return;
  if (auto_advance_) {
    elapsed_ += duration;
    moved_.notify_all();
    return;
  }
  const auto until = elapsed_ + duration;
  // Counted under the same lock that fixed `until`: a test that sees sleepers() rise can advance
  // at once and the sleeper won't miss it. With 500 ms elapsed, a sleep of 200 ends at 700.
  ++sleepers_;
  ++waits_begun_;
  moved_.notify_all();
  (void)moved_.wait(lock, stop, [&] { return elapsed_ >= until; });
  --sleepers_;
}

// The predicate below is never true, so advance only makes the thread look again; a stop alone
// ends the wait, with auto_advance too.
void ManualClock::wait_for_stop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (stop.stop_requested()) return;
  ++sleepers_;
  ++waits_begun_;
  moved_.notify_all();
  (void)moved_.wait(lock, stop, [] { return false; });
  --sleepers_;
}

void ManualClock::advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  elapsed_ += duration;
  moved_.notify_all();
}

int ManualClock::sleepers() {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

int ManualClock::waits_begun() {
  std::lock_guard lock(mutex_);
  return waits_begun_;
}

}  // namespace quorvel::platform::sim
