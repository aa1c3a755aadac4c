#pragma once

// The simulated PC's display outputs, monitors and modes. The machine file describes them
// ("displays", see machines/README.md); a refresh-rate or resolution change is kept in the
// state folder ("displays.json"), so it holds for every process on this PC. The input
// settings of the same user32 calls are `SimInput`'s ("input").

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/displays.hpp"
#include "platform/sim/sim_input.hpp"
#include "platform/sim/state_document.hpp"

namespace quorvel::platform::sim {

class SimDisplays final : public Displays {
 public:
  // Throws std::runtime_error for a section that does not describe displays or input settings.
  SimDisplays(StateFolder& folder, const nlohmann::json& displays, const nlohmann::json& input);

  std::optional<DisplayDevice> enum_display_device(std::optional<std::string_view> parent, std::uint32_t index,
                                                   std::uint32_t flags) override;
  std::optional<DisplayMode> current_settings(std::string_view device) override;
  std::optional<DisplayMode> enum_settings(std::string_view device, std::uint32_t mode_index) override;
  std::int32_t change_display_settings_ex(std::string_view device, const DisplayMode& mode,
                                          std::uint32_t flags) override;

  OsResult<MouseParams> get_mouse() override { return input_.get_mouse(); }
  OsStatus set_mouse(const MouseParams& params, std::uint32_t) override { return input_.set_mouse(params); }
  OsResult<std::uint32_t> get_sticky_keys() override { return input_.get_sticky_keys(); }
  OsStatus set_sticky_keys(std::uint32_t flags, std::uint32_t) override { return input_.set_sticky_keys(flags); }
  OsResult<FilterKeys> get_filter_keys() override { return input_.get_filter_keys(); }
  OsStatus set_filter_keys(const FilterKeys& keys, std::uint32_t) override { return input_.set_filter_keys(keys); }
  OsResult<std::uint32_t> get_toggle_keys() override { return input_.get_toggle_keys(); }
  OsStatus set_toggle_keys(std::uint32_t flags, std::uint32_t) override { return input_.set_toggle_keys(flags); }
  void broadcast_setting_change(std::string_view area, std::uint32_t) override { input_.broadcast(area); }

  [[nodiscard]] SimInput& input() { return input_; }

  // The EDID values Windows keeps for the monitors that describe one, as a machine file's
  // "registry" section: {"HKLM\SYSTEM\CurrentControlSet\Enum\DISPLAY\<id>\<instance>\Device
  // Parameters": {"EDID": {"binary": hex}}}.
  [[nodiscard]] nlohmann::json edid_registry() const;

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
    std::string hardware_id = "Default_Monitor";  // the monitor's key under Enum\DISPLAY
    std::string instance;                         // its instance key below that
    std::optional<std::string> interface_name;    // given by the machine file instead of made
    std::vector<std::uint8_t> edid;               // empty: Windows keeps none
    std::optional<DisplayMode> mode;  // at start; none when it cannot be read
    std::vector<DisplayMode> modes;
    std::optional<std::int32_t> refuse;
  };

  StateFolder& folder_;
  std::vector<Output> outputs_;
  StateDocument<std::map<std::string, DisplayMode>> current_;  // by lower-cased device name
  std::mutex changes_mutex_;
  std::vector<Change> changes_;
  SimInput input_;

  const Output* find(std::string_view device) const;
  std::optional<DisplayMode> current_of(const Output& output);
};

}  // namespace quorvel::platform::sim
