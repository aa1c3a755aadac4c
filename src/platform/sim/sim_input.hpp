#pragma once

// The simulated PC's input settings: the mouse acceleration and the sticky, filter and toggle
// keys, kept in the state folder ("input.json") so that a change holds for every process on
// the PC, and the setting-change broadcasts sent to its windows.
//
// Machine file (every key optional; absent ones take Windows' defaults):
//   "input": {
//     "mouse": [6, 10, 1],                   thresholds 1 and 2, acceleration
//     "sticky_keys": 510, "toggle_keys": 62, flag words
//     "filter_keys": {"flags": 126, "wait_ms": 1000, "delay_ms": 500, "repeat_ms": 500, "bounce_ms": 0},
//     "fail": {"get_mouse": 5, ...}          a call that answers that Windows error
//   }
// The calls "fail" may name: get_mouse, set_mouse, get_sticky_keys, set_sticky_keys,
// get_filter_keys, set_filter_keys, get_toggle_keys, set_toggle_keys.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/displays.hpp"
#include "platform/sim/state_document.hpp"

namespace quorvel::platform::sim {

struct InputState {
  MouseParams mouse{6, 10, 1};
  std::uint32_t sticky = 510;
  FilterKeys filter{126, 1000, 500, 500, 0};
  std::uint32_t toggle = 62;

  bool operator==(const InputState&) const = default;
};

class SimInput {
 public:
  // Throws std::runtime_error for a section that does not describe input settings (an unknown
  // call under "fail" included).
  SimInput(StateFolder& folder, const nlohmann::json& input);

  OsResult<MouseParams> get_mouse();
  OsStatus set_mouse(const MouseParams& params);
  OsResult<std::uint32_t> get_sticky_keys();
  OsStatus set_sticky_keys(std::uint32_t flags);
  OsResult<FilterKeys> get_filter_keys();
  OsStatus set_filter_keys(const FilterKeys& keys);
  OsResult<std::uint32_t> get_toggle_keys();
  OsStatus set_toggle_keys(std::uint32_t flags);
  void broadcast(std::string_view area);

  // The settings now, for tests and developer tools.
  [[nodiscard]] InputState state();
  // Every area broadcast by this process, oldest first.
  [[nodiscard]] std::vector<std::string> broadcasts();
  // Test switch: the call answers this Windows error from now on, in this process (0 heals it).
  void inject_failure(const std::string& call, std::uint32_t code);

 private:
  StateFolder& folder_;
  StateDocument<InputState> state_;
  std::mutex mutex_;
  std::map<std::string, std::uint32_t> failures_;
  std::vector<std::string> broadcasts_;

  std::optional<OsError> failure(const std::string& call);
  template <class Change>
  OsStatus change(const std::string& call, Change&& apply);
};

}  // namespace quorvel::platform::sim
