#pragma once

// The readers and writers of the settings the tweaks change, shared by the probe, the apply
// engine and the revert engine: registry values (per-user ones written here, machine-wide ones
// through one elevated batch), the mouse and accessibility-key parameters, the DirectX
// user-global settings text and the Windows build.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "lib/registry_reader.hpp"
#include "platform/machine.hpp"
#include "tweaks/tweak_catalogue.hpp"

namespace quorvel {

// The DirectX user-global settings: "Key=Value;" pairs in one per-user text value.
inline constexpr std::string_view kDxSettingsKey = "Software\\Microsoft\\DirectX\\UserGpuPreferences";
inline constexpr std::string_view kDxSettingsValue = "DirectXUserGlobalSettings";

// One entry of a registry write list: the rule's value set to `value`, or deleted when none.
struct RegistryWrite {
  const RegValueRule* rule = nullptr;
  std::optional<RegData> value;
};

// Walks the list in order: a per-user value is written at once (the first error ends the call,
// the rest is dropped and nothing is elevated); a machine-wide value joins one reg_write batch,
// sent to `run_elevated` after the walk when not empty (one prompt without administrator
// rights), whose error text is the answer.
[[nodiscard]] Status write_registry_values(platform::Machine& machine, std::span<const RegistryWrite> writes);

// The current values of the rules, read before anything is written, as a backup's data: an
// array with one element per rule, null for a value that is absent, else its `RegData` object
// with keys in ascending order. A value the backup could not put back as it is, or could not
// read, is the error of `read_registry_value_to_restore`: the first one ends the call.
[[nodiscard]] Result<SortedJson> read_registry_backup(platform::Registry& registry, std::span<const RegValueRule> rules);

// Tells every top-level window that a setting of `area` changed (1 s time-out; no outcome).
void broadcast_setting_change(platform::Displays& displays, std::string_view area);

// SPI_GETMOUSE, or "Erro ao ler configuração do Windows: " and the system's message.
[[nodiscard]] Result<platform::MouseParams> read_mouse_params(platform::Displays& displays);
// SPI_SETMOUSE, saved and announced, or "Erro ao alterar configuração do Windows: " and the
// system's message.
[[nodiscard]] Status set_mouse_params(platform::Displays& displays, const platform::MouseParams& params);

// The flag words of the sticky, filter and toggle keys, read in that order; the first failure
// is "Erro ao ler configuração do Windows: " and the system's message.
[[nodiscard]] Result<HotkeyFlags> read_accessibility_hotkeys(platform::Displays& displays);
// Reads and writes back each structure in turn (sticky, filter, toggle) with its flag word
// replaced, saved and announced; the filter keys' time values are kept. The first failure ends
// it ("Erro ao ler ..." or "Erro ao alterar configuração do Windows: " and the system's
// message); what was written before it stays.
[[nodiscard]] Status set_accessibility_hotkeys(platform::Displays& displays, const HotkeyFlags& flags);

// The trimmed value of the first "key=value" piece of the DirectX settings text whose trimmed
// key is exactly `dx_key`; none when the value is absent, not text, or holds no such piece.
[[nodiscard]] std::optional<std::string> read_dx_user_setting(platform::Registry& registry, std::string_view dx_key);
// The same for an undo record, which the change's rewrite must be able to undo exactly: the
// settings value, when present, must be REG_SZ text that `read_registry_value_to_restore`
// accepts; else its error, or "Não foi possível guardar o valor atual de {key}\{name}: o
// Quorvel só altera esse valor quando ele é um texto (REG_SZ)." for another type it reads.
[[nodiscard]] Result<std::optional<std::string>> read_dx_user_setting_to_restore(platform::Registry& registry,
                                                                                 std::string_view dx_key);
// Rewrites the settings text without any piece of `dx_key` (pieces without "=" dropped, the
// others kept trimmed in order), `dx_key=value;` appended when a value is given; an empty text
// deletes the value. The registry writer's text on failure.
[[nodiscard]] Status write_dx_user_setting(platform::Registry& registry, std::string_view dx_key,
                                           const std::optional<std::string>& value);

// The Windows build: CurrentBuildNumber as an unsigned 32-bit decimal ("+" allowed first);
// 0 when absent or anything else.
[[nodiscard]] std::uint32_t windows_build_number(platform::Registry& registry);

}  // namespace quorvel
