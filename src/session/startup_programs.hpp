#pragma once

// The programs Windows starts at sign-in, from the five places it reads them, and the switch
// that turns one off or on the way Windows' own startup manager does: the entry itself is
// never touched, only its approval value under Explorer's StartupApproved keys. Entries of the
// current user are switched directly; machine-wide ones through the elevated batch.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "lib/registry_reader.hpp"
#include "platform/machine.hpp"

namespace quorvel {

// The five places, always read in this order.
enum class StartupSource { user_run, machine_run, machine_run32, user_folder, common_folder };

inline constexpr std::array<StartupSource, 5> kStartupSources = {
    StartupSource::user_run, StartupSource::machine_run, StartupSource::machine_run32, StartupSource::user_folder,
    StartupSource::common_folder};

// "user_run", "machine_run", ...: the key that starts an item's id.
[[nodiscard]] std::string_view startup_source_key(StartupSource source);
// The source of exactly that key (case-sensitive); none for any other text.
[[nodiscard]] std::optional<StartupSource> startup_source_from_key(std::string_view key);
// "Registro (seu usuário)", "Pasta Inicializar (todos os usuários)", ...
[[nodiscard]] std::string_view startup_location(StartupSource source);
// Changing the source's entries needs administrator rights (the machine-wide ones).
[[nodiscard]] bool startup_requires_admin(StartupSource source);

// Where the source's approval values live.
[[nodiscard]] std::pair<RegistryHive, std::string> startup_approved_key(StartupSource source);

// One entry before its state is known.
struct RawStartupEntry {
  std::string approved_name;  // the name of its approval value
  std::string name;           // shown to the user
  std::string command;

  bool operator==(const RawStartupEntry&) const = default;
};

// The entries of one source: the text values of a Run key in enumeration order, or the plain
// files of a Startup folder in listing order. Never fails: what cannot be read is left out.
[[nodiscard]] std::vector<RawStartupEntry> startup_source_entries(platform::Machine& machine, StartupSource source);

// A file name without its last extension; a name whose only dot leads it, and "..", stay whole.
[[nodiscard]] std::string file_stem(std::string_view name);

// One row of list_startup.
struct StartupItem {
  std::string id;  // source key + "|" + approved name
  std::string name;
  std::string command;
  std::string location;
  bool enabled = true;
  bool requiresAdmin = false;

  bool operator==(const StartupItem&) const = default;
};

[[nodiscard]] Json to_json(const StartupItem& item);

// Whether an approval value marks its entry disabled: a non-empty byte array whose first byte
// has bit 0 set. Missing, a number, a text or an empty array all mean enabled.
[[nodiscard]] bool startup_approval_disabled(const std::optional<RegData>& approval);

// The 12 bytes written: state 2 (enabled) with a zero time, or 3 (disabled) with the time of
// the change (FILETIME), both little-endian.
[[nodiscard]] std::vector<std::uint8_t> startup_approval_bytes(bool enabled, std::uint64_t filetime);

// Every entry of the five sources with its state, sorted by lower-cased name (stable: equal
// names keep source order, then enumeration order). Never fails.
[[nodiscard]] std::vector<StartupItem> list_startup_entries(platform::Machine& machine);

// Writes the approval value of the entry with that id. Errors: "Item de inicialização
// inválido." (no "|"), "Origem de inicialização inválida." (an unknown source), "Esse programa
// não está mais na inicialização." (no such entry now), then the registry writer's or the
// elevated runner's text unchanged.
[[nodiscard]] Status set_startup_enabled(platform::Machine& machine, std::string_view id, bool enabled);

}  // namespace quorvel
