#pragma once

// A simulated PC in a fresh temporary state folder, removed when the test ends.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_machine.hpp"

namespace quorvel::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quorvel-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Moving hands the folder over; the moved-from one removes nothing.
  TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempDir& operator=(TempDir&&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct TestMachine {
  TempDir dir;
  std::unique_ptr<platform::sim::SimMachine> machine;

  platform::sim::SimMachine* operator->() const { return machine.get(); }
  platform::sim::SimMachine& operator*() const { return *machine; }
};

// A PC made from `machine` (a machine file's content; an empty object is a bare Windows PC).
inline TestMachine make_test_machine(const nlohmann::json& machine = nlohmann::json::object(),
                                     platform::sim::SimOptions options = {}) {
  TestMachine t;
  options.state_dir = t.dir.path() / "pc";
  options.machine_text = machine.dump();
#ifdef QUORVEL_APP_EXE
  // Elevation starts the elevated instance's program; the default (this executable) would run
  // the tests again.
  if (options.elevated_exe.empty()) options.elevated_exe = QUORVEL_APP_EXE;
#endif
  t.machine = platform::sim::SimMachine::open(std::move(options));
  return t;
}

}  // namespace quorvel::testing
