#pragma once

// One JSON document of the state folder, kept parsed in memory and read again only when
// another process (or another SimMachine on the same folder) replaced it.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/sim/state_folder.hpp"

namespace quorvel::platform::sim {

template <class T>
class StateDocument {
 public:
  using Parse = std::function<T(const nlohmann::json&)>;
  using Render = std::function<nlohmann::json(const T&)>;

  StateDocument(StateFolder& folder, std::string name, Parse parse, Render render)
      : folder_(folder), name_(std::move(name)), parse_(std::move(parse)), render_(std::move(render)) {}

  // The current content. The caller holds the folder's lock.
  T& current() {
    const auto now = folder_.stamp(name_);
    if (!loaded_ || now != stamp_) {
      const auto text = folder_.read(name_);
      value_ = parse_(text ? nlohmann::json::parse(*text) : nlohmann::json::object());
      stamp_ = now;
      loaded_ = true;
    }
    return value_;
  }

  // Writes the current content. The caller holds the folder's lock.
  void save() {
    folder_.write(name_, render_(value_).dump(1));
    stamp_ = folder_.stamp(name_);
  }

 private:
  StateFolder& folder_;
  std::string name_;
  Parse parse_;
  Render render_;
  T value_{};
  std::optional<StateFolder::Stamp> stamp_;
  bool loaded_ = false;
};

}  // namespace quorvel::platform::sim
