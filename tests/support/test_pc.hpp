#pragma once

// A simulated PC on a manual clock (so moving values and time-outs are repeatable), in a
// temporary state folder removed afterwards; a second process on the same PC is `reopen()`.

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/sim/clocks.hpp"
#include "platform/sim/sim_machine.hpp"
#include "support/test_machine.hpp"

namespace quorvel::testing {

// 2024-03-01 12:00:00 UTC.
inline constexpr std::chrono::seconds kTestEpoch{1709294400};

class TestPc {
 public:
  explicit TestPc(const nlohmann::json& machine, bool admin = false)
      : clock_(std::make_shared<platform::sim::ManualClock>(std::chrono::system_clock::time_point(kTestEpoch))) {
    platform::sim::SimOptions options;
    options.state_dir = dir_.path() / "pc";
    options.machine_text = machine.dump();
    options.clock = clock_;
#ifdef QUORVEL_APP_EXE
    // Elevation starts the application's elevated instance, never this test program.
    options.elevated_exe = QUORVEL_APP_EXE;
#endif
    machine_ = platform::sim::SimMachine::open(std::move(options));
    machine_->set_admin(admin);
  }

  platform::sim::SimMachine& operator*() const { return *machine_; }
  platform::sim::SimMachine* operator->() const { return machine_.get(); }
  platform::sim::ManualClock& clock() const { return *clock_; }
  [[nodiscard]] const std::filesystem::path& state_dir() const { return dir_.path(); }

  // A second process on the same PC (the same state folder).
  [[nodiscard]] std::unique_ptr<platform::sim::SimMachine> reopen() const {
    platform::sim::SimOptions options;
    options.state_dir = dir_.path() / "pc";
    options.clock = clock_;
    return platform::sim::SimMachine::open(std::move(options));
  }

 private:
  TempDir dir_;
  std::shared_ptr<platform::sim::ManualClock> clock_;
  std::unique_ptr<platform::sim::SimMachine> machine_;
};

// Runs `body` on a thread while the manual clock moves 100 ms for every 5 ms of real time, for
// what waits on the machine's clock (a capture tool's stop, its reader). Whether such a wait
// happens at all depends on thread timing, so a caller that may wait uses this rather than
// guessing; the real pause lets the threads being waited for run on a loaded machine before a
// budget on the machine's clock is spent.
inline void with_clock_moving(platform::sim::ManualClock& clock, const std::function<void()>& body) {
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      body();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  while (!done) {
    clock.advance(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

// A machine file of the repository's machines folder.
inline nlohmann::json machine_file(const std::string& name) {
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/machines/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
}

}  // namespace quorvel::testing
