#pragma once

// A simulated PC on a manual clock (so moving values and time-outs are repeatable), in a
// temporary state folder removed afterwards; a second process on the same PC is `reopen()`.

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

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

// Whether every other thread of this process is blocked: none running, ready to run or in a
// disk wait (Linux's thread states), so nothing happens until one of the waits ends.
inline bool other_threads_blocked() {
  const std::string self = std::to_string(::gettid());
  // A thread that ends while it is listed fails the listing: never by an exception (it would
  // leave the body's thread running), but as a look that saw nothing certain.
  std::error_code error;
  const std::filesystem::directory_iterator end;
  for (std::filesystem::directory_iterator task("/proc/self/task", error); !error && task != end;
       task.increment(error)) {
    if (task->path().filename() == self) continue;
    // Read with the system's calls: a thread that ends between the open and the read fails the
    // read (ESRCH), which a stream buffer turns into an exception past the stream's own guard.
    const int fd = ::open((task->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // ended meanwhile
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) continue;  // ended meanwhile
    const std::string_view stat(buffer, static_cast<std::size_t>(got));
    // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const auto name_end = stat.rfind(')');
    if (name_end == stat.npos || name_end + 2 >= stat.size()) continue;  // ended meanwhile
    const char state = stat[name_end + 2];
    if (state == 'R' || state == 'D') return false;
  }
  return !error;
}

// Runs `body` on a thread and moves the manual clock 100 ms whenever a thread sleeps on it and
// every other thread is blocked: for what waits on the machine's clock (a capture tool's stop,
// its reader), whether it waits at all depending on thread timing. The clock moves only when
// nothing else can happen first, so a thread the wait is for (a reader still draining its pipe,
// a state file being written on a busy disk) always runs before a budget on the clock is spent,
// and the clock has moved by what the code waited, however slow the machine.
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
    if (clock.sleepers() > 0 && other_threads_blocked()) {
      clock.advance(std::chrono::milliseconds(100));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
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
