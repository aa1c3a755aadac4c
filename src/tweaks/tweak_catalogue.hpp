#pragma once

// The eleven Windows tweaks the program offers, fixed at build time, and the record the
// interface shows for each. Nothing adds, removes or edits a row at run time; the rows' order
// is the order of every status list.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.hpp"
#include "common/json.hpp"
#include "platform/registry.hpp"

namespace quorvel {

// One registry DWORD of a registry tweak.
struct RegValueRule {
  std::optional<std::uint32_t> revert_value;    // written by revert without a usable backup; none deletes
  std::optional<std::uint32_t> value_if_absent;  // what an absent value counts as; none: not applied
  std::string_view key;                          // subkey path under the hive
  std::string_view value_name;
  std::uint32_t wanted = 0;  // what the tweak writes and the probe expects
  platform::RegistryHive hive = platform::RegistryHive::HKEY_CURRENT_USER;
};

// What a row changes, with its parameters.
namespace tweak_kind {
struct Registry {
  std::optional<std::string_view> setting_area;  // broadcast after a change
  std::span<const RegValueRule> rules;
};
struct GpuScheduling {
  std::span<const RegValueRule> rules;
};
struct PerformancePlan {};
struct MouseAcceleration {};
struct AccessibilityHotkeys {};
struct DirectXUserSetting {
  std::uint32_t min_build = 0;
  std::string_view dx_key;
  std::string_view dx_value;
};
struct WifiPowerSaving {};
}  // namespace tweak_kind

using TweakKind = std::variant<tweak_kind::Registry, tweak_kind::GpuScheduling, tweak_kind::PerformancePlan,
                               tweak_kind::MouseAcceleration, tweak_kind::AccessibilityHotkeys,
                               tweak_kind::DirectXUserSetting, tweak_kind::WifiPowerSaving>;

// One catalogue row.
struct TweakDef {
  TweakKind kind;
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::string_view impact;
  bool requiresAdmin = false;
  bool requiresRestart = false;
  bool recommended = false;
};

// The eleven rows, in list order.
[[nodiscard]] std::span<const TweakDef> tweak_catalogue();

// The row whose id is exactly `id` (case-sensitive), or "Otimização desconhecida: {id}".
[[nodiscard]] Result<const TweakDef*> find_tweak_def(std::string_view id);

// A tweak as the interface shows it.
struct TweakStatus {
  std::string id;
  std::string name;
  std::string description;
  std::string category;
  std::string impact;
  bool requiresAdmin = false;
  bool requiresRestart = false;
  bool recommended = false;
  bool applied = false;           // the machine has the setting now, whoever set it
  bool appliedByQuorvel = false;  // the Store holds a backup under the id
  bool available = false;         // it can be applied on this PC
  std::optional<std::string> note;

  bool operator==(const TweakStatus&) const = default;
};

// The twelve keys in the order above; a missing note is null.
[[nodiscard]] Json to_json(const TweakStatus& status);

// The dwFlags of STICKYKEYS, FILTERKEYS and TOGGLEKEYS.
struct HotkeyFlags {
  std::uint32_t sticky = 0;
  std::uint32_t filter = 0;
  std::uint32_t toggle = 0;

  bool operator==(const HotkeyFlags&) const = default;
};

// {"filter", "sticky", "toggle"} (keys in ascending order, as a backup stores them).
[[nodiscard]] SortedJson to_backup_json(const HotkeyFlags& flags);
// An object with the three keys in any order (others ignored), or an array of exactly three
// numbers in the order sticky, filter, toggle; each an unsigned 32-bit number. None otherwise,
// also when the object as written gave one of the three twice (`repeated`: such members).
[[nodiscard]] std::optional<HotkeyFlags> hotkey_flags_from_backup(const SortedJson& data,
                                                                 const std::set<std::string>& repeated = {});

}  // namespace quorvel
