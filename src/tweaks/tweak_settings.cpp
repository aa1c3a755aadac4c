/*
 * Reads and writes the Windows settings behind the tweaks: registry values, mouse parameters,
 * accessibility shortcuts and the DirectX settings text. Nothing is kept between calls; each
 * function works on the platform object it is given. Plain readers turn an unusable registry value
 * into an empty result, which suits a status, while the "to restore" readers return an error so
 * that a value that cannot be kept is not mistaken for a missing one. Per-user values are written
 * directly, machine-wide ones pass through the elevated run.
 */
#include "tweaks/tweak_settings.hpp"

#include "common/text.hpp"
#include "lib/registry_writer.hpp"
#include "tweaks/elevated_runner.hpp"

namespace quorvel {
namespace {

// The first flag stores the change in the user's profile, without which it would last only for the
// session; the second tells running programs about it.
constexpr std::uint32_t kChangeFlags = platform::spi::SPIF_UPDATEINIFILE | platform::spi::SPIF_SENDCHANGE;
constexpr std::uint32_t kBroadcastTimeoutMs = 1000;
constexpr std::string_view kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Returns the bare error wrapper, which converts to a Status or to a Result of any type, so
// readers with different results share it. `change_failure` does the same for writers.
tl::unexpected<Error> read_failure(const platform::OsError& error) {
  return fail_with_cause("Erro ao ler configuração do Windows", error.text());
}

tl::unexpected<Error> change_failure(const platform::OsError& error) {
  return fail_with_cause("Erro ao alterar configuração do Windows", error.text());
}

// Owns its strings: callers pass `dx_pairs` a temporary text that is gone once the pairs are
// returned, and views into it would dangle.
struct DxPair {
  std::string key;
  std::string value;
};

// The "key=value" pieces of the settings text, trimmed, in order; pieces without "=" dropped.
std::vector<DxPair> dx_pairs(std::string_view text) {
  std::vector<DxPair> pairs;
  std::size_t start = 0;
  // `<=` allows one last piece at the very end. "A=1;B=2;" gives "A=1", "B=2" and an empty piece
  // at position 8, which has no "=" and is dropped; `start` then becomes 9 and the loop ends.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    // Splits at the first "=", so "K=a=b" has the key "K" and the value "a=b".
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      pairs.push_back({std::string(trim(piece.substr(0, eq))), std::string(trim(piece.substr(eq + 1)))});
    }
    start = end + 1;
  }
  return pairs;
}

std::string dx_settings_text(platform::Registry& registry) {
  const auto value = read_registry_value(registry, RegistryHive::HKEY_CURRENT_USER, kDxSettingsKey, kDxSettingsValue);
  // A missing value and one that is not text both read as empty settings, hence as no pairs.
  return value && value->is_sz() ? std::get<std::string>(value->value) : std::string();
}

}  // namespace

// Per-user values are written at once, in order, while machine-wide ones are collected and sent
// last. A per-user failure therefore returns before any elevation is asked for. Values written
// before a failure are not rolled back, so after an error the caller must regard the set as
// possibly half changed.
Status write_registry_values(platform::Machine& machine, std::span<const RegistryWrite> writes) {
  std::vector<Op> batch;
  for (const RegistryWrite& w : writes) {
    if (w.rule->hive == RegistryHive::HKEY_LOCAL_MACHINE) {
      batch.push_back(RegWrite{std::string(w.rule->key), std::string(w.rule->value_name), w.value});
      continue;
    }
    if (auto written = write_registry_value(machine.registry(), w.rule->hive, w.rule->key, w.rule->value_name, w.value);
        !written) {
      return written;
    }
  }
  // With no machine-wide value the elevated run is skipped altogether.
  if (batch.empty()) return {};
  auto elevated = run_elevated(machine, std::move(batch));
  if (!elevated) return tl::unexpected(elevated.error());
  return {};
}

// Stores one element per rule, in rule order, with null for a value that does not exist.
// `restore_registry_values` relies on these positions, so reordering a row's rules would send
// stored backups to the wrong values.
Result<SortedJson> read_registry_backup(platform::Registry& registry, std::span<const RegValueRule> rules) {
  SortedJson data = SortedJson::array();
  for (const RegValueRule& rule : rules) {
    const auto old = read_registry_value_to_restore(registry, rule.hive, rule.key, rule.value_name);
    // One unreadable value fails the whole backup: writing null for it would make a later revert
    // delete it.
    if (!old) return tl::unexpected(old.error());
    data.push_back(*old ? SortedJson(to_json(**old)) : SortedJson(nullptr));
  }
  return data;
}

void broadcast_setting_change(platform::Displays& displays, std::string_view area) {
  displays.broadcast_setting_change(area, kBroadcastTimeoutMs);
}

Result<platform::MouseParams> read_mouse_params(platform::Displays& displays) {
  auto params = displays.get_mouse();
  if (!params) return read_failure(params.error());
  return *params;
}

Status set_mouse_params(platform::Displays& displays, const platform::MouseParams& params) {
  if (auto set = displays.set_mouse(params, kChangeFlags); !set) return change_failure(set.error());
  return {};
}

// Stops at the first structure that cannot be read, so a caller never gets a half-filled set of
// flags.
Result<HotkeyFlags> read_accessibility_hotkeys(platform::Displays& displays) {
  HotkeyFlags flags;
  auto sticky = displays.get_sticky_keys();
  if (!sticky) return read_failure(sticky.error());
  flags.sticky = *sticky;
  auto filter = displays.get_filter_keys();
  if (!filter) return read_failure(filter.error());
  flags.filter = filter->flags;
  auto toggle = displays.get_toggle_keys();
  if (!toggle) return read_failure(toggle.error());
  flags.toggle = *toggle;
  return flags;
}

Status set_accessibility_hotkeys(platform::Displays& displays, const HotkeyFlags& flags) {
  // Each structure is read first and written back whole with only its flag word replaced.
  if (auto sticky = displays.get_sticky_keys(); !sticky) return read_failure(sticky.error());
  // Written before the other two are read, so a later failure leaves this change in place.
  if (auto set = displays.set_sticky_keys(flags.sticky, kChangeFlags); !set) return change_failure(set.error());
  auto filter = displays.get_filter_keys();
  if (!filter) return read_failure(filter.error());
  // The structure just read is sent back with its remaining fields, so the user's key filter
  // timings survive the change.
  filter->flags = flags.filter;
  if (auto set = displays.set_filter_keys(*filter, kChangeFlags); !set) return change_failure(set.error());
  // The value read is not used here, as the setter takes just the flag word; the read serves to
  // stop before the write when it fails.
  if (auto toggle = displays.get_toggle_keys(); !toggle) return read_failure(toggle.error());
  if (auto set = displays.set_toggle_keys(flags.toggle, kChangeFlags); !set) return change_failure(set.error());
  return {};
}

// Checks the whole settings value strictly before looking up one key. An empty result then means
// that the key is not in the text, and writing none later removes it again.
Result<std::optional<std::string>> read_dx_user_setting_to_restore(platform::Registry& registry,
                                                                   std::string_view dx_key) {
  const auto settings =
      read_registry_value_to_restore(registry, RegistryHive::HKEY_CURRENT_USER, kDxSettingsKey, kDxSettingsValue);
  if (!settings) return tl::unexpected(settings.error());
  if (*settings && !(*settings)->is_sz()) {
    // The change writes the settings back as text, which would lose the value's own type.
    return fail("Não foi possível guardar o valor atual de " + std::string(kDxSettingsKey) + "\\" +
                std::string(kDxSettingsValue) + ": o Quorvel só altera esse valor quando ele é um texto (REG_SZ).");
  }
  return read_dx_user_setting(registry, dx_key);
}

// With a repeated key the first one wins. The value can be moved out because the pairs exist just
// for this loop.
std::optional<std::string> read_dx_user_setting(platform::Registry& registry, std::string_view dx_key) {
  for (DxPair& pair : dx_pairs(dx_settings_text(registry))) {
    if (pair.key == dx_key) return std::move(pair.value);
  }
  return std::nullopt;
}

// Rebuilds the text: the other pairs keep their order, every pair with this key is left out, and
// the new one goes at the end. Setting A to 3 in "A=1;B=2;" gives "B=2;A=3;". Spaces around keys
// and values are lost, as the pairs come trimmed.
Status write_dx_user_setting(platform::Registry& registry, std::string_view dx_key,
                             const std::optional<std::string>& value) {
  std::string text;
  for (const DxPair& pair : dx_pairs(dx_settings_text(registry))) {
    if (pair.key == dx_key) continue;
    text.append(pair.key).append("=").append(pair.value).append(";");
  }
  if (value) text.append(dx_key).append("=").append(*value).append(";");
  // When no pair is left the registry value is deleted instead of being stored as an empty text;
  // removing A from "A=1;" does this.
  return write_registry_value(registry, RegistryHive::HKEY_CURRENT_USER, kDxSettingsKey, kDxSettingsValue,
                              text.empty() ? std::nullopt : std::optional<RegData>(RegData::sz(std::move(text))));
}

// Returns 0 when the number is missing, not text or malformed. Callers compare with a minimum
// build, so an unknown build counts as too old.
std::uint32_t windows_build_number(platform::Registry& registry) {
  const auto value = read_registry_value(registry, RegistryHive::HKEY_LOCAL_MACHINE, kVersionKey, "CurrentBuildNumber");
  if (!value || !value->is_sz()) return 0;
  std::string_view digits = std::get<std::string>(value->value);
  // One leading plus sign is accepted; a lone "+" leaves no digits and gives 0.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t build = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    build = build * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so `build` is at most 4294967295 before the next multiplication and
    // the 64-bit sum cannot overflow. "4294967296" gives 0, not a wrapped number.
    if (build > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(build);
}

}  // namespace quorvel
