// Time from the system: the precise wall clock, the performance counter, Sleep.

#include <memory>
#include <thread>

#include "platform/real_time.hpp"
#include "platform/win32/win32_machine.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

class WinClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override {
    FILETIME time{};
    GetSystemTimePreciseAsFileTime(&time);
    // A FILETIME counts units of 100 ns from 1601; this is the start of 1970 on that scale.
    constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
    // The halves are joined unsigned, so a set top bit in the low one cannot spread into the high
    // one. The subtraction is signed: 116444736010000000 gives 10000000 units, one second after
    // the epoch, and an earlier time comes out negative.
    const auto units =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) - kUnixEpoch;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    // The cast fits the units to whatever tick the library's system_clock has.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(units)));
  }

  std::chrono::steady_clock::time_point steady_now() override { return std::chrono::steady_clock::now(); }

  // Takes no token, so nothing ends this wait early.
  void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  void sleep_for(std::chrono::milliseconds duration, std::stop_token stop) override {
    real_sleep_for(duration, std::move(stop));
  }
  void wait_for_stop(std::stop_token stop) override { real_wait_for_stop(std::move(stop)); }
};

}  // namespace

std::unique_ptr<Clock> make_clock() { return std::make_unique<WinClock>(); }

}  // namespace quorvel::platform::win32
