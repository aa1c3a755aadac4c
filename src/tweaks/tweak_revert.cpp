/*
 * Puts Windows settings back from the backups in the Store, or from defaults when a backup cannot
 * be used. `revert_one_tweak` copies the backup out, `restore_setting` hands it to the reverter of
 * the row's kind, and only after that succeeds is the backup erased and the Store saved. Backup
 * JSON is checked for shape and range before a value is written, and a bad part normally rejects
 * the whole backup rather than mixing old values with defaults. `revert_all_tweaks` repeats this
 * per key and then handles DNS, all under the caller's lock.
 */
#include "tweaks/tweak_revert.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "common/overloaded.hpp"
#include "common/text.hpp"
#include "net/dns_switch.hpp"
#include "power/powercfg.hpp"
#include "tweaks/elevated_dns.hpp"
#include "tweaks/elevated_executor.hpp"
#include "tweaks/tweak_probe.hpp"
#include "tweaks/tweak_settings.hpp"
#include "tweaks/wifi_power.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kBalancedPlan = "381b4222-f694-41f0-9685-ff5bb260df2e";
// Two thresholds, then the acceleration switch. The last number is not 0, so the probe reports the
// tweak as not applied after this default is written.
constexpr platform::MouseParams kDefaultMouse = {6, 10, 1};
constexpr std::uint32_t kDefaultWifiAc = 0;
constexpr std::uint32_t kDefaultWifiDc = 2;
// Highest index written; a larger number in a backup is lowered to it.
constexpr std::uint32_t kMaxWifiIndex = 3;

// Unsigned numbers are tested first because the JSON library also calls them integers. Fractions,
// even 1.0, as well as text and booleans give none.
std::optional<std::int64_t> backup_integer(const SortedJson& v) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    // A number above the signed 64-bit maximum would turn negative in the cast below, so it is
    // rejected.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint32_t> backup_u32(const SortedJson& v) {
  const auto n = backup_integer(v);
  // Accepts 0 to 4294967295; -1 and 4294967296 give none instead of wrapping round.
  if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

// One element of a registry backup: none when unreadable; inner none for null (deletion).
std::optional<std::optional<RegData>> backup_reg_data(const SortedJson& v) {
  // The explicit inner type matters: it means "readable, and the value is to be deleted", whereas
  // a plain `nullopt` means the element is unusable.
  if (v.is_null()) return std::optional<RegData>();
  const SortedJson* type = nullptr;
  const SortedJson* content = nullptr;
  if (v.is_object()) {
    const auto t = v.find("type");
    const auto d = v.find("data");
    if (t == v.end() || d == v.end()) return std::nullopt;
    type = &*t;
    content = &*d;
  } else if (v.is_array() && v.size() == 2) {
    // The pair form puts the type first and the data second. Both forms end in the same two
    // pointers into `v`, so the checks below serve either.
    type = &v[0];
    content = &v[1];
  } else {
    return std::nullopt;
  }
  if (!type->is_string()) return std::nullopt;
  const std::string& tag = type->get_ref<const std::string&>();
  if (tag == "dword") {
    // A number out of range falls through to the final `nullopt`, as does a "sz" whose data is not
    // text.
    if (const auto n = backup_u32(*content)) return std::optional<RegData>(RegData::dword(*n));
  } else if (tag == "sz") {
    if (content->is_string()) return std::optional<RegData>(RegData::sz(content->get<std::string>()));
  } else if (tag == "binary" && content->is_array()) {
    std::vector<std::uint8_t> bytes;
    for (const SortedJson& b : *content) {
      const auto n = backup_u32(b);
      // One element that is not a byte spoils the whole value: [1, 256] is unusable, not cut to
      // [1]. An empty array is a valid empty binary.
      if (!n || *n > 255) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(*n));
    }
    return std::optional<RegData>(RegData::binary(std::move(bytes)));
  }
  return std::nullopt;
}

// The whole registry backup, or none when any part of it cannot be used.
std::optional<std::vector<std::optional<RegData>>> registry_backup(const std::optional<SortedJson>& data) {
  if (!data || !data->is_array()) return std::nullopt;
  std::vector<std::optional<RegData>> values;
  for (const SortedJson& element : *data) {
    auto value = backup_reg_data(element);
    // All or nothing: one unreadable element sends every rule to its default. An empty array is
    // still usable, and then each rule's value is deleted, since no position is filled.
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
  }
  return values;
}

// Chooses the plan to activate, activates it, and only then removes the plan recorded under
// "created".
Status revert_power_plan(platform::Machine& machine, const std::optional<SortedJson>& data) {
  std::string target(kBalancedPlan);
  if (data && data->is_object() && data->contains("prior") && (*data)["prior"].is_string()) {
    const std::string prior = (*data)["prior"].get<std::string>();
    // Only a plan the list shows is activated: one it cannot show may be gone, and a failed
    // activation would keep the tweak on for good; Balanced is always there.
    const auto plans = list_power_plans(machine);
    // A failed listing counts as "not listed", so Balanced is chosen then too. The GUIDs are
    // compared without regard to case, as their spelling may differ.
    const bool listed = plans && std::any_of(plans->begin(), plans->end(), [&](const PowerPlan& p) {
                          return equals_ignore_ascii_case(p.guid, prior);
                        });
    if (listed) target = prior;
  }
  // Activation has to come before the deletion, because Windows does not delete the active plan.
  // On failure the function leaves here and the created plan stays, along with the backup that
  // names it.
  if (auto activated = run_powercfg(machine, {"/setactive", target}); !activated) return tl::unexpected(activated.error());
  if (data) {
    // Deletion is best effort: its result is dropped, so a plan that cannot be deleted does not
    // fail a revert whose setting is already back.
    if (const auto created = created_plan_of_backup(*data)) (void)delete_power_plan(machine, *created);
  }
  return {};
}

Status revert_mouse(platform::Machine& machine, const std::optional<SortedJson>& data) {
  platform::MouseParams params = kDefaultMouse;
  if (data && data->is_array() && data->size() == 3) {
    // Filled apart from `params` so that a bad element cannot leave a mix of old and default
    // numbers. [4, 8, 3000000000] exceeds 32 signed bits at the third element, and {6, 10, 1} is
    // written whole.
    platform::MouseParams from_backup{};
    bool usable = true;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto n = backup_integer((*data)[i]);
      // Once false, `usable` stays false, and the range is checked before the cast.
      usable = usable && n && *n >= std::numeric_limits<std::int32_t>::min() && *n <= std::numeric_limits<std::int32_t>::max();
      if (usable) from_backup[i] = static_cast<std::int32_t>(*n);
    }
    if (usable) params = from_backup;
  }
  return set_mouse_params(machine.displays(), params);
}

// Without a usable backup there is no fixed flag word to write. The current flags are read and the
// shortcut bit is switched on in all three, which leaves the user's other bits alone.
Status revert_hotkeys(platform::Machine& machine, const std::optional<SortedJson>& data,
                      const std::set<std::string>& repeated) {
  std::optional<HotkeyFlags> flags = data ? hotkey_flags_from_backup(*data, repeated) : std::nullopt;
  if (!flags) {
    auto current = read_accessibility_hotkeys(machine.displays());
    // Without the current flags no value can be built, so the revert fails and the caller keeps
    // the backup.
    if (!current) return tl::unexpected(current.error());
    constexpr std::uint32_t hotkey = platform::spi::HOTKEYACTIVE;
    flags = HotkeyFlags{current->sticky | hotkey, current->filter | hotkey, current->toggle | hotkey};
  }
  return set_accessibility_hotkeys(machine.displays(), *flags);
}

Status revert_wifi(platform::Machine& machine, const std::optional<SortedJson>& data) {
  std::uint32_t ac = kDefaultWifiAc;
  std::uint32_t dc = kDefaultWifiDc;
  if (data && data->is_array() && data->size() == 2) {
    const auto old_ac = backup_u32((*data)[0]);
    const auto old_dc = backup_u32((*data)[1]);
    // The two numbers, plugged in first and battery second, are used together or not at all: [1,
    // 9] writes 1 and 3, while [1, -1] writes the defaults 0 and 2.
    if (old_ac && old_dc) {
      ac = std::min(*old_ac, kMaxWifiIndex);
      dc = std::min(*old_dc, kMaxWifiIndex);
    }
  }
  return set_wifi_power_or_elevate(machine, ac, dc);
}

// Picks the reverter by the row's kind. An error returned from here is what makes
// `revert_one_tweak` keep the backup, so a reverter must not report success before its setting is
// written.
Status restore_setting(platform::Machine& machine, const TweakDef& row, const std::optional<SortedJson>& data,
                       const std::set<std::string>& repeated) {
  return std::visit(
      Overloaded{
          [&](const tweak_kind::Registry& kind) -> Status {
            if (auto restored = restore_registry_values(machine, kind.rules, data); !restored) return restored;
            // Sent after all values are written, so that programs reading them on the message find
            // the restored ones.
            if (kind.setting_area) broadcast_setting_change(machine.displays(), *kind.setting_area);
            return {};
          },
          [&](const tweak_kind::GpuScheduling& kind) -> Status {
            return restore_registry_values(machine, kind.rules, data);
          },
          [&](const tweak_kind::PerformancePlan&) -> Status { return revert_power_plan(machine, data); },
          [&](const tweak_kind::MouseAcceleration&) -> Status { return revert_mouse(machine, data); },
          [&](const tweak_kind::AccessibilityHotkeys&) -> Status { return revert_hotkeys(machine, data, repeated); },
          [&](const tweak_kind::DirectXUserSetting& kind) -> Status {
            // Anything but text, null included, becomes none, and the writer then removes the key
            // from the settings.
            const std::optional<std::string> old =
                data && data->is_string() ? std::optional<std::string>(data->get<std::string>()) : std::nullopt;
            return write_dx_user_setting(machine.registry(), kind.dx_key, old);
          },
          [&](const tweak_kind::WifiPowerSaving&) -> Status { return revert_wifi(machine, data); },
      },
      row.kind);
}

}  // namespace

std::optional<std::string> created_plan_of_backup(const SortedJson& data) {
  if (!data.is_object()) return std::nullopt;
  const auto it = data.find("created");
  if (it == data.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Matches backup elements to rules by position. With three rules and a backup of [null, a DWORD of
// 1], the first value is deleted, the second becomes 1 and the third is deleted.
Status restore_registry_values(platform::Machine& machine, std::span<const RegValueRule> rules,
                               const std::optional<SortedJson>& data) {
  const auto backup = registry_backup(data);
  std::vector<RegistryWrite> writes;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const RegValueRule& rule = rules[i];
    // An empty `value` in the new entry means deletion, so the branches below fill it only when
    // something is to be written. The reference holds until the next `emplace_back` and is not
    // kept beyond this turn.
    RegistryWrite& w = writes.emplace_back();
    w.rule = &rule;
    // A machine-wide value the elevated batch cannot carry back (a text too long for it) would
    // fail every revert for ever: the default goes in its place.
    const bool usable = backup && (rule.hive != RegistryHive::HKEY_LOCAL_MACHINE || i >= backup->size() ||
                                   registry_write_allowed(RegWrite{std::string(rule.key),
                                                                   std::string(rule.value_name), (*backup)[i]}));
    // Decided per rule: a value that the batch cannot carry falls back to its own default while
    // the other rules still get their backup.
    if (usable) {
      // A position beyond the backup's end deletes; elements beyond the rules are ignored.
      if (i < backup->size()) w.value = (*backup)[i];
    } else if (rule.revert_value) {
      w.value = RegData::dword(*rule.revert_value);
    }
  }
  // One call with the full list lets the writer gather the machine-wide values into a single
  // batch.
  return write_registry_values(machine, writes);
}

Result<TweakStatus> revert_one_tweak(platform::Machine& machine, const Guarded<Store>::Lock& store, std::string_view id) {
  auto row = find_tweak_def(id);
  if (!row) return tl::unexpected(row.error());
  const TweakDef& def = **row;
  const std::string key(def.id);

  // Copied out of the map, so the restore does not depend on the entry that is erased further
  // down.
  std::optional<SortedJson> data;
  std::set<std::string> repeated;
  if (const auto it = store->backups.find(key); it != store->backups.end()) {
    data = it->second.data;
    repeated = it->second.repeated;
  }

  if (auto restored = restore_setting(machine, def, data, repeated); !restored) return tl::unexpected(restored.error());
  // Must follow the restore, or a failed one would lose the old value. Erasing a key that is not
  // there does nothing, so a revert without a backup takes the same path.
  store->backups.erase(key);
  if (auto saved = save_store(machine.files(), *store); !saved) return tl::unexpected(saved.error());
  // Probed after the erase, so `appliedByQuorvel` is already false in the answer.
  return probe_tweak(machine, def, *store);
}

Json to_json(const RevertAllResult& result) {
  // Starting from an explicit array writes an empty list as [] and not as null.
  Json tweaks = Json::array();
  for (const TweakStatus& s : result.tweaks) tweaks.push_back(to_json(s));
  Json j = Json::object();
  j["tweaks"] = std::move(tweaks);
  j["errors"] = result.errors;
  return j;
}

RevertAllResult revert_all_tweaks(platform::Machine& machine, const Guarded<Store>::Lock& store) {
  RevertAllResult result;
  // The keys are gathered first because `revert_one_tweak` erases from the same map, which would
  // invalidate an iterator standing on the erased entry.
  std::vector<std::string> keys;
  for (const auto& [key, backup] : store->backups) {
    if (key.find(':') == std::string::npos) keys.push_back(key);
  }
  for (const std::string& key : keys) {
    // Goes on to the next key after a failure. A key that matches no catalogue row adds the
    // unknown-tweak text and stays in the Store.
    if (auto reverted = revert_one_tweak(machine, store, key); !reverted) result.errors.push_back(reverted.error().text);
  }
  // Taken once at the end, so the list shows the outcome of all the reverts together; the status
  // that each revert returned is not used.
  result.tweaks = tweak_statuses(machine, *store);
  if (store->backups.contains(std::string(kDnsBackupKey))) {
    if (auto restored = restore_dns(machine, store, elevated_dns_changer(machine)); !restored) {
      result.errors.push_back(restored.error().text);
    }
  }
  return result;
}

}  // namespace quorvel
