/*
 * Plays the display side of the simulated PC: outputs, their monitors and modes, and changes of
 * mode. The constructor builds the outputs from the machine file, and they stay fixed afterwards.
 * A mode change is stored apart, in displays.json through the state folder, and current_of lays it
 * over the mode the machine file gives. Requests to change a mode are also logged with their
 * result, under a mutex of their own.
 */
#include "platform/sim/sim_displays.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_edid.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// Set on the modes built here to say that all four values are filled in; same_mode does not
// compare it.
constexpr std::uint32_t kModeFields =
    disp::DM_BITSPERPEL | disp::DM_PELSWIDTH | disp::DM_PELSHEIGHT | disp::DM_DISPLAYFREQUENCY;

// A missing key is not an error and gives the fallback. Negative numbers and fractions such as
// 59.94 throw.
std::uint32_t u32_of(const json& j, const char* key, std::uint32_t fallback, const std::string& where) {
  if (!j.contains(key)) return fallback;
  if (!j[key].is_number_integer() || j[key].get<std::int64_t>() < 0) throw std::runtime_error("machine file: " + where + "." + key + " must be a whole number");
  return j[key].get<std::uint32_t>();
}

// {"width", "height", "bits"?, "hz": n | [n, ...]} as one mode per rate.
std::vector<DisplayMode> modes_of(const json& desc, const std::string& where) {
  if (!desc.is_object()) throw std::runtime_error("machine file: " + where + " must be an object");
  DisplayMode mode;
  mode.fields = kModeFields;
  mode.pels_width = u32_of(desc, "width", 0, where);
  mode.pels_height = u32_of(desc, "height", 0, where);
  mode.bits_per_pel = u32_of(desc, "bits", 32, where);
  std::vector<DisplayMode> out;
  // A single rate is treated as a list of one, and a missing one as 60. Width 1920, height 1080
  // and hz [60, 144] give two modes that differ in rate alone; an empty list gives none.
  const json hz = desc.value("hz", json(60));
  for (const json& rate : hz.is_array() ? hz : json::array({hz})) {
    if (!rate.is_number_integer() || rate.get<std::int64_t>() < 0) throw std::runtime_error("machine file: " + where + ".hz must hold whole numbers");
    mode.display_frequency = rate.get<std::uint32_t>();
    out.push_back(mode);
  }
  return out;
}

json mode_to_json(const DisplayMode& m) {
  return {{"width", m.pels_width}, {"height", m.pels_height}, {"bits", m.bits_per_pel}, {"hz", m.display_frequency}};
}

// Reads back what mode_to_json writes, so the key names in both must change together. A missing
// key throws, unlike in modes_of, which has defaults.
DisplayMode mode_from_json(const json& j) {
  DisplayMode m;
  m.fields = kModeFields;
  m.pels_width = j.at("width").get<std::uint32_t>();
  m.pels_height = j.at("height").get<std::uint32_t>();
  m.bits_per_pel = j.at("bits").get<std::uint32_t>();
  m.display_frequency = j.at("hz").get<std::uint32_t>();
  return m;
}

bool same_mode(const DisplayMode& a, const DisplayMode& b) {
  return a.pels_width == b.pels_width && a.pels_height == b.pels_height && a.bits_per_pel == b.bits_per_pel &&
         a.display_frequency == b.display_frequency;
}

}  // namespace

SimDisplays::SimDisplays(StateFolder& folder, const json& displays, const json& input)
    : folder_(folder),
      current_(
          folder, "displays.json",
          [](const json& doc) {
            std::map<std::string, DisplayMode> modes;
            for (const auto& [device, mode] : doc.items()) modes[device] = mode_from_json(mode);
            return modes;
          },
          [](const std::map<std::string, DisplayMode>& modes) {
            json doc = json::object();
            for (const auto& [device, mode] : modes) doc[device] = mode_to_json(mode);
            return doc;
          }),
      input_(folder, input) {
  // A missing section is accepted and leaves a PC with no outputs.
  if (!displays.is_null() && !displays.is_array()) throw std::runtime_error("machine file: displays must be a list");
  bool primary_given = false;
  for (std::size_t i = 0; i < (displays.is_array() ? displays.size() : 0); ++i) {
    const json& d = displays[i];
    const std::string where = "displays[" + std::to_string(i) + "]";
    if (!d.is_object()) throw std::runtime_error("machine file: " + where + " must be an object");
    Output o;
    o.device = d.value("device", "\\\\.\\DISPLAY" + std::to_string(i + 1));
    o.adapter = d.value("adapter", "");
    o.device_id = d.value("device_id", "");
    o.attached = d.value("attached", true);
    o.primary = d.value("primary", false);
    primary_given = primary_given || o.primary;
    if (d.contains("monitor") && d["monitor"].is_string()) o.monitor = d["monitor"].get<std::string>();
    for (const json& m : list_section(d, "modes")) {
      for (const DisplayMode& mode : modes_of(m, where + ".modes")) o.modes.push_back(mode);
    }
    if (d.contains("mode")) {
      const auto current = modes_of(d["mode"], where + ".mode");
      // The current mode must be a single one, so a list of two rates, or an empty list, is
      // refused.
      if (current.size() != 1) throw std::runtime_error("machine file: " + where + ".mode needs one hz");
      o.mode = current.front();
      const bool listed = std::any_of(o.modes.begin(), o.modes.end(),
                                      [&](const DisplayMode& m) { return same_mode(m, *o.mode); });
      // change_display_settings_ex accepts listed modes only. Without this insert, an output could
      // not be set back to the mode it started in.
      if (!listed) o.modes.insert(o.modes.begin(), *o.mode);
    } else if (!o.modes.empty()) {
      o.mode = o.modes.front();
    }
    // Drops the current mode but keeps the list: current_settings then finds nothing, while
    // enum_settings still answers, and a change fails with DISP_CHANGE_FAILED unless "refuse"
    // gives another code.
    if (d.value("settings_fail", false)) o.mode.reset();
    if (d.contains("refuse")) o.refuse = d["refuse"].get<std::int32_t>();
    // The instance key Windows gives a monitor: the port's bus path and a UID per output.
    o.instance = d.value("monitor_instance", "5&2a47c3b1&0&UID" + std::to_string(4352 + 256 * i));
    if (d.contains("edid")) {
      MonitorEdid edid = monitor_edid_from_description(d["edid"], where + ".edid");
      o.hardware_id = std::move(edid.hardware_id);
      o.edid = std::move(edid.bytes);
    }
    if (d.contains("monitor_interface")) o.interface_name = d["monitor_interface"].get<std::string>();
    outputs_.push_back(std::move(o));
  }
  // With no output marked as primary, the first attached one takes the role.
  if (!primary_given) {
    for (Output& o : outputs_) {
      if (o.attached) {
        o.primary = true;
        break;
      }
    }
  }
}

// The pointer goes into outputs_, which does not change after construction. Null means that no
// output has this name.
const SimDisplays::Output* SimDisplays::find(std::string_view device) const {
  for (const Output& o : outputs_) {
    if (equals_ignore_ascii_case(o.device, device)) return &o;
  }
  return nullptr;
}

// A stored change wins over the machine file's mode, but a detached output, or one without a mode,
// has no current mode whatever is stored. change_display_settings_ex calls this while it holds the
// folder's lock, so one thread must be able to take that lock twice.
std::optional<DisplayMode> SimDisplays::current_of(const Output& output) {
  if (!output.attached || !output.mode) return std::nullopt;
  auto guard = folder_.lock();
  const auto& changed = current_.current();
  const auto it = changed.find(ascii_lower(output.device));
  return it != changed.end() ? it->second : *output.mode;
}

json SimDisplays::edid_registry() const {
  json keys = json::object();
  for (const Output& o : outputs_) {
    if (o.edid.empty()) continue;
    // Hardware id and instance are the same two parts that enum_display_device puts into the
    // default interface name, so a reader can get from that name to this key. Outputs without an
    // EDID have no key.
    const std::string key = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\" + o.hardware_id + "\\" + o.instance +
                            "\\Device Parameters";
    const std::string bytes(o.edid.begin(), o.edid.end());
    keys[key]["EDID"] = {{"binary", hex_encode(bytes)}};
  }
  return keys;
}

std::optional<DisplayDevice> SimDisplays::enum_display_device(std::optional<std::string_view> parent,
                                                              std::uint32_t index, std::uint32_t flags) {
  // Works on two levels, as on Windows: without a parent the index walks the outputs, and with an
  // output's name as parent it asks for that output's monitor. Empty means the end of the list.
  if (!parent) {
    if (index >= outputs_.size()) return std::nullopt;
    const Output& o = outputs_[index];
    DisplayDevice d;
    d.device_name = o.device;
    d.device_string = o.adapter;
    d.device_id = o.device_id;
    if (o.attached) d.state_flags |= disp::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
    if (o.attached && o.primary) d.state_flags |= disp::DISPLAY_DEVICE_PRIMARY_DEVICE;
    return d;
  }
  const Output* o = find(*parent);
  // An output has at most one monitor, so any index above 0 ends the list.
  if (o == nullptr || index != 0 || !o->monitor) return std::nullopt;
  DisplayDevice d;
  d.device_name = o->device + "\\Monitor0";
  d.device_string = *o->monitor;
  d.state_flags = o->attached ? disp::DISPLAY_DEVICE_ACTIVE | disp::DISPLAY_DEVICE_MULTI_DRIVER : 0;
  // The flag changes the id alone: the interface name, which carries the instance, or a "MONITOR\"
  // id, which does not.
  if (flags & disp::EDD_GET_DEVICE_INTERFACE_NAME) {
    d.device_id = o->interface_name.value_or("\\\\?\\DISPLAY#" + o->hardware_id + "#" + o->instance +
                                             "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}");
  } else {
    d.device_id = "MONITOR\\" + o->hardware_id + "\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
  }
  return d;
}

std::optional<DisplayMode> SimDisplays::current_settings(std::string_view device) {
  const Output* o = find(device);
  if (o == nullptr) return std::nullopt;
  return current_of(*o);
}

// Lists what the output offers, in the order the constructor left it. Neither a stored change nor
// being detached alters the answer.
std::optional<DisplayMode> SimDisplays::enum_settings(std::string_view device, std::uint32_t mode_index) {
  const Output* o = find(device);
  if (o == nullptr || mode_index >= o->modes.size()) return std::nullopt;
  return o->modes[mode_index];
}

std::int32_t SimDisplays::change_display_settings_ex(std::string_view device, const DisplayMode& mode,
                                                     std::uint32_t flags) {
  // Each return goes through this helper, so refused requests and tests are logged as well as
  // changes that took effect.
  auto result = [&](std::int32_t code) {
    std::lock_guard lock(changes_mutex_);
    changes_.push_back(Change{std::string(device), mode, flags, code});
    return code;
  };
  const Output* o = find(device);
  if (o == nullptr) return result(disp::DISP_CHANGE_BADPARAM);
  if (o->refuse) return result(*o->refuse);
  // Held until the end, so that no other holder of the lock can change the stored mode between
  // reading it and saving the new one. The log's mutex is taken inside it; code that needs both
  // must keep that order.
  auto guard = folder_.lock();
  const auto now = current_of(*o);
  if (!now) return result(disp::DISP_CHANGE_FAILED);
  // Fields the request does not flag keep their current value. At 1920x1080, 32 bits and 60 Hz, a
  // request that flags only a frequency of 144 asks for 1920x1080, 32 bits, 144 Hz, and that whole
  // mode must be in the list.
  DisplayMode wanted = *now;
  if (mode.fields & disp::DM_PELSWIDTH) wanted.pels_width = mode.pels_width;
  if (mode.fields & disp::DM_PELSHEIGHT) wanted.pels_height = mode.pels_height;
  if (mode.fields & disp::DM_BITSPERPEL) wanted.bits_per_pel = mode.bits_per_pel;
  if (mode.fields & disp::DM_DISPLAYFREQUENCY) wanted.display_frequency = mode.display_frequency;
  const bool offered = std::any_of(o->modes.begin(), o->modes.end(),
                                   [&](const DisplayMode& m) { return same_mode(m, wanted); });
  if (!offered) return result(disp::DISP_CHANGE_BADMODE);
  // Comes after the checks and before the store, so a test gets the same verdict as a real change
  // and leaves the mode alone.
  if (flags & disp::CDS_TEST) return result(disp::DISP_CHANGE_SUCCESSFUL);
  // The key is in lower case because current_of looks it up that way; another spelling would be
  // saved and never found.
  current_.current()[ascii_lower(o->device)] = wanted;
  current_.save();
  return result(disp::DISP_CHANGE_SUCCESSFUL);
}

// Returns a copy made under the mutex, so later changes do not alter the list a caller holds.
std::vector<SimDisplays::Change> SimDisplays::changes() {
  std::lock_guard lock(changes_mutex_);
  return changes_;
}

}  // namespace quorvel::platform::sim
