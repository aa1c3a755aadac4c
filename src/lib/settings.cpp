/*
 * Converts the preferences to and from JSON and ties startWithWindows to the registry. The live
 * registry state decides that flag: get_settings overwrites the stored copy's flag with
 * autostart_enabled, and update_settings compares the request with the same answer. Registry work
 * is done without the Store's lock and before the record is replaced, so a failed registry write
 * leaves the stored settings as they were.
 */
#include "lib/settings.hpp"

#include "lib/registry_reader.hpp"
#include "lib/state_store.hpp"
#include "lib/registry_writer.hpp"

namespace quorvel {
namespace {

using platform::RegistryHive;

std::vector<std::string> read_texts(const Json& v) { return read_list(v, read_string); }

}  // namespace

Json to_json(const Settings& s) {
  Json j = Json::object();
  j["autoBoost"] = s.autoBoost;
  j["sessionEfficiency"] = s.sessionEfficiency;
  j["sessionFreeze"] = s.sessionFreeze;
  j["freezeList"] = s.freezeList;
  j["sessionTrim"] = s.sessionTrim;
  j["sessionPower"] = s.sessionPower;
  j["sessionWifi"] = s.sessionWifi;
  j["startWithWindows"] = s.startWithWindows;
  j["startMinimized"] = s.startMinimized;
  j["closeToTray"] = s.closeToTray;
  return j;
}

Settings read_settings(const Json& value) {
  RecordReader r(value, RecordReader::Form::object_or_array);
  Settings s;
  // The calls follow the key order of to_json, which the array form depends on, so a new key takes
  // the same place in both. An absent key leaves the initializer of Settings in force.
  r.optional("autoBoost", s.autoBoost, read_bool);
  r.optional("sessionEfficiency", s.sessionEfficiency, read_bool);
  r.optional("sessionFreeze", s.sessionFreeze, read_bool);
  r.optional("freezeList", s.freezeList, read_texts);
  r.optional("sessionTrim", s.sessionTrim, read_bool);
  r.optional("sessionPower", s.sessionPower, read_bool);
  r.optional("sessionWifi", s.sessionWifi, read_bool);
  r.optional("startWithWindows", s.startWithWindows, read_bool);
  r.optional("startMinimized", s.startMinimized, read_bool);
  r.optional("closeToTray", s.closeToTray, read_bool);
  r.finish();
  return s;
}

bool autostart_enabled(platform::Registry& registry) {
  const auto run = read_registry_value(registry, RegistryHive::HKEY_CURRENT_USER, kRunKey, kAutostartValue);
  // A Run value of another registry type counts as absent.
  const bool present = run && run->is_sz();
  const auto approval =
      read_registry_value(registry, RegistryHive::HKEY_CURRENT_USER, kStartupApprovedKey, kAutostartValue);
  if (approval && approval->is_binary()) {
    const auto& bytes = std::get<std::vector<std::uint8_t>>(approval->value);
    // A first byte of 3 gives 3 & 1 = 1 and answers false even though the Run value exists; 2
    // gives 0 and leaves the answer to `present`. An empty value decides nothing.
    if (!bytes.empty() && (bytes[0] & 1) != 0) return false;
  }
  return present;
}

Result<std::string> autostart_command(platform::Processes& processes) {
  auto exe = processes.current_exe();
  if (!exe) return fail_with_cause("Não foi possível achar o Quorvel", exe.error().text());
  // The quotes keep a path with spaces together as one program name.
  return "\"" + *exe + "\" --autostart";
}

Settings get_settings(platform::Machine& machine, Guarded<Store>& stored) {
  Settings copy;
  {
    auto store = stored.lock();
    copy = store->settings;
  }
  copy.startWithWindows = autostart_enabled(machine.registry());
  return copy;
}

Result<Settings> update_settings(platform::Machine& machine, Guarded<Store>& stored, Settings settings) {
  platform::Registry& registry = machine.registry();
  const bool enabled = autostart_enabled(registry);
  // The registry is touched only when the wish differs from the live state. `enabled` is also
  // false for an entry that exists but is disabled, so this branch rewrites the Run value in that
  // case too.
  if (settings.startWithWindows && !enabled) {
    auto command = autostart_command(machine.processes());
    if (!command) return tl::unexpected(command.error());
    if (auto written = write_registry_value(registry, RegistryHive::HKEY_CURRENT_USER, kRunKey, kAutostartValue,
                                            RegData::sz(*command));
        !written) {
      return tl::unexpected(written.error());
    }
    // An entry the user had disabled in Windows' startup manager is enabled again.
    if (auto deleted = write_registry_value(registry, RegistryHive::HKEY_CURRENT_USER, kStartupApprovedKey,
                                            kAutostartValue, std::nullopt);
        !deleted) {
      return tl::unexpected(deleted.error());
    }
  } else if (!settings.startWithWindows && enabled) {
    if (auto deleted =
            write_registry_value(registry, RegistryHive::HKEY_CURRENT_USER, kRunKey, kAutostartValue, std::nullopt);
        !deleted) {
      return tl::unexpected(deleted.error());
    }
  }

  // Held until the return, so no other holder of the lock can change the Store between the
  // assignment, the save and the copy that is answered.
  auto store = stored.lock();
  store->settings = std::move(settings);
  if (auto saved = save_store(machine.files(), *store); !saved) return tl::unexpected(saved.error());
  return store->settings;
}

}  // namespace quorvel
