#pragma once

// The simulated PC's display outputs, monitors and modes. The machine file describes them
// ("displays", see machines/README.md); a refresh-rate or resolution change is kept in the
// state folder ("displays.json"), so it holds for every process on this PC.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/displays.hpp"
#include "platform/sim/state_document.hpp"

namespace quorvel::platform::sim {

class SimDisplays final : public Displays {
 public:
  // Throws std::runtime_error for a section that does not describe displays.
  SimDisplays(StateFolder& folder, const nlohmann::json& displays);

  std::optional<DisplayDevice> enum_display_device(std::optional<std::string_view> parent,
                                                   std::uint32_t index) override;
  std::optional<DisplayMode> current_settings(std::string_view device) override;
  std::optional<DisplayMode> enum_settings(std::string_view device, std::uint32_t mode_index) override;
  std::int32_t change_display_settings_ex(std::string_view device, const DisplayMode& mode,
                                          std::uint32_t flags) override;

  // Every change asked for, successful or not, oldest first, in this process.
  struct Change {
    std::string device;
    DisplayMode mode;
    std::uint32_t flags = 0;
    std::int32_t result = 0;
  };
  [[nodiscard]] std::vector<Change> changes();

 private:
  struct Output {
    std::string device;
    std::string adapter;
    std::string device_id;
    bool attached = true;
    bool primary = false;
    std::optional<std::string> monitor;
    std::optional<DisplayMode> mode;  // at start; none when it cannot be read
    std::vector<DisplayMode> modes;
    std::optional<std::int32_t> refuse;
  };

  StateFolder& folder_;
  std::vector<Output> outputs_;
  StateDocument<std::map<std::string, DisplayMode>> current_;  // by lower-cased device name
  std::mutex changes_mutex_;
  std::vector<Change> changes_;

  const Output* find(std::string_view device) const;
  std::optional<DisplayMode> current_of(const Output& output);
};

}  // namespace quorvel::platform::sim
