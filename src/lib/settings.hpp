#pragma once

// The user's ten preferences, kept in the Store, and the program's start-with-Windows entry:
// the per-user Run value "Quorvel" (the executable in quotes, then "--autostart"), which
// Windows' startup manager may disable through its StartupApproved value of the same name.

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "lib/guarded.hpp"
#include "platform/machine.hpp"

namespace quorvel {

struct Settings {
  bool autoBoost = false;
  bool sessionEfficiency = true;
  bool sessionFreeze = false;
  std::vector<std::string> freezeList = {"OneDrive.exe", "Dropbox.exe",    "GoogleDriveFS.exe", "ms-teams.exe",
                                         "Teams.exe",    "slack.exe",      "CCXProcess.exe",    "AdobeCollabSync.exe"};
  bool sessionTrim = true;
  bool sessionPower = false;
  bool sessionWifi = true;
  bool startWithWindows = false;
  bool startMinimized = true;
  bool closeToTray = true;

  bool operator==(const Settings&) const = default;
};

// The ten keys in order.
[[nodiscard]] Json to_json(const Settings& settings);
// An object (or an array of the values in key order); every missing key takes its own
// default, unknown keys are skipped; a wrong type or a key given twice throws JsonInvalid.
// Reads the state file's record and the update_settings argument alike.
[[nodiscard]] Settings read_settings(const Json& value);

inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kStartupApprovedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr std::string_view kAutostartValue = "Quorvel";

// Whether Windows will start the program at sign-in: the Run value exists as text and the
// approval value does not mark it disabled (first byte with bit 0 set).
[[nodiscard]] bool autostart_enabled(platform::Registry& registry);

// "\"<executable>\" --autostart", or "Não foi possível achar o Quorvel: " and the system's
// message when the executable's path is unknown.
[[nodiscard]] Result<std::string> autostart_command(platform::Processes& processes);

struct Store;

// The stored settings with startWithWindows read live from the registry.
[[nodiscard]] Settings get_settings(platform::Machine& machine, Guarded<Store>& store);

// Creates or removes the Run value when startWithWindows changes, then stores the record whole
// and saves the Store. Answers the stored record, or the first error's text.
[[nodiscard]] Result<Settings> update_settings(platform::Machine& machine, Guarded<Store>& store, Settings settings);

}  // namespace quorvel
